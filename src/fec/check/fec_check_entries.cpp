/*
 * Groups the facts gathered per journal and number into entries, then tests these entries and the
 * sequences their numbers form. The first decision is whether numbers run per journal or across
 * the whole file, because it settles what counts as one entry, whether E04 applies and which
 * numbers belong to one sequence. The pairs are then merged into entries, and both rule steps read
 * that same list without changing it. Findings go to the shared collector, while the numbering
 * mode and the entry count are written straight into its report.
 */
#include <algorithm>

#include "fec/check/fec_check_pass.h"

// The rules on entries (E01 to E04) and on the numbering (G02, G03).

namespace orv::fec_check {

namespace {

// The numbering runs per journal when some journal of at least two numbers shares more than half
// of them with other journals.
bool numbered_per_journal(const EntryFacts& facts) {
    // A first pass counts the pairs holding a number, so that the second can tell whether a
    // journal's number also occurs elsewhere.
    std::vector<uint32_t> journals_of_num(facts.nums.size(), 0);
    for (const JournalEntry& p : facts.pairs) ++journals_of_num[p.num];
    std::vector<uint64_t> nums(facts.journals.size(), 0), shared(facts.journals.size(), 0);
    for (const JournalEntry& p : facts.pairs) {
        ++nums[p.journal];
        if (journals_of_num[p.num] >= 2) ++shared[p.journal];
    }
    // Doubling avoids a division: 2 shared numbers out of 3 give 4 > 3 and settle it, 2 out of 4
    // give 4 > 4 and do not. A journal with a single number is no evidence, since one shared
    // number would be its whole count.
    for (size_t j = 0; j < nums.size(); ++j)
        if (nums[j] >= 2 && 2 * shared[j] > nums[j]) return true;
    return false;
}

struct Entry {
    // Starts as a copy of the first pair, so after a merge its journal and first line are still
    // those of that pair.
    JournalEntry lines;
    uint32_t journals = 0; // distinct non-empty journal codes
};

// Entries in the order of their first line.
std::vector<Entry> entries_of(const EntryFacts& facts, bool per_journal) {
    std::vector<Entry> entries;
    entries.reserve(facts.pairs.size());
    // Left empty when numbering is per journal: the slot then stays unset and each pair becomes an
    // entry of its own.
    std::vector<uint32_t> entry_of_num(per_journal ? 0 : facts.nums.size(), unset_code);
    for (const JournalEntry& p : facts.pairs) {
        const bool named = !facts.journals.at(p.journal).empty();
        uint32_t slot = unset_code;
        if (!per_journal) {
            slot = entry_of_num[p.num];
            // Recorded before the push below, when the size is still the index the new entry will
            // get.
            if (slot == unset_code) entry_of_num[p.num] = static_cast<uint32_t>(entries.size());
        }
        if (slot == unset_code) {
            entries.push_back({p, named ? 1u : 0u});
            continue;
        }
        Entry& e = entries[slot];
        e.lines.lines += p.lines;
        e.lines.net += p.net;
        // A pair without a journal code adds nothing, so a number found under "VE" and under an
        // empty code counts one journal and does not raise E04.
        e.journals += named;
        if (p.several_dates) e.lines.several_dates = true;
        // A pair without a date text neither sets nor contradicts the entry's date. The text and
        // the day are taken from the same pair, so that they keep describing one date.
        if (p.date_text != unset_code) {
            if (e.lines.date_text == unset_code) {
                e.lines.date_text = p.date_text;
                e.lines.day = p.day;
            } else if (e.lines.date_text != p.date_text) {
                e.lines.several_dates = true;
            }
        }
    }
    return entries;
}

void entry_rules(const std::vector<Entry>& entries, const EntryFacts& facts, bool utf8,
                 bool per_journal, Collector& out) {
    for (const Entry& en : entries) {
        const JournalEntry& e = en.lines;
        const std::string num = to_report_text(facts.nums.at(e.num), utf8);
        // The net is signed: by the wording of the message, a positive amount means more debits
        // than credits, and a negative one the reverse.
        if (e.net != 0)
            out.add(E01, e.first_line, 0, "", micros_text(e.net),
                    "l'écriture " + num + " a des débits qui dépassent ses crédits de " +
                        micros_text(e.net));
        if (e.lines == 1)
            out.add(E02, e.first_line, 0, "", num, "l'écriture " + num + " n'a qu'une ligne");
        if (e.several_dates)
            out.add(E03, e.first_line, 0, "", num,
                    "l'écriture " + num + " porte plusieurs dates d'écriture, dont " +
                        to_report_text(facts.date_texts.at(e.date_text), utf8));
        // With per-journal numbering an entry is a single pair, so it cannot span several
        // journals.
        if (!per_journal && en.journals > 1)
            out.add(E04, e.first_line, 0, "", num,
                    "l'écriture " + num + " est passée dans " + std::to_string(en.journals) +
                        " journaux");
    }
}

// An entry number as a sequence reads it: a prefix, then digits.
struct Numbered {
    std::string prefix;
    uint64_t value = 0;
    // Keeps the leading zeros that the value loses: "VE-0012" gives prefix "VE-", value 12 and
    // width 4.
    size_t width = 0; // digits written
    bool ok = false;
};

Numbered numbered(std::string_view num) {
    Numbered n;
    size_t k = num.size();
    while (k > 0 && num[k - 1] >= '0' && num[k - 1] <= '9') --k;
    std::string_view digits = num.substr(k);
    if (digits.empty()) return n;
    n.width = digits.size();
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // Eighteen digits fit in 64 bits, so neither the loop below nor adding one to a value later
    // can overflow. Leading zeros are dropped first and do not count towards the limit. A longer
    // number stays not ok and takes no part in the sequences.
    if (digits.size() > 18) return n;
    for (char c : digits) n.value = n.value * 10 + static_cast<uint64_t>(c - '0');
    n.prefix.assign(num.substr(0, k));
    n.ok = true;
    return n;
}

std::string number_text(const std::string& prefix, uint64_t value, size_t width) {
    std::string d = std::to_string(value);
    // Pads up to the width and never truncates: 9 in width 3 gives "009", 1000 in width 3 stays
    // "1000".
    if (d.size() < width) d.insert(0, width - d.size(), '0');
    return prefix + d;
}

struct SequenceItem {
    uint32_t sequence;
    uint64_t value;
    uint64_t first_line;
    // Index into both the entries and the parsed numbers, which run in parallel.
    uint32_t entry;
};

struct Candidate {
    uint64_t line;
    std::string value, detail;
};

void add_in_line_order(Rule rule, std::vector<Candidate>& found, const std::string& column,
                       Collector& out) {
    // Candidates are found by sequence and value, but the collector lists just the first ones it
    // receives for a rule, so they must reach it in line order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.line < b.line; });
    for (Candidate& c : found)
        out.add(rule, c.line, 0, column, std::move(c.value), std::move(c.detail));
}

void numbering_rules(const std::vector<Entry>& entries, const EntryFacts& facts, bool utf8,
                     bool per_journal, Collector& out) {
    Dictionary sequences;
    std::vector<Numbered> parsed(entries.size());
    std::vector<SequenceItem> items;
    items.reserve(entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i].lines;
        parsed[i] = numbered(facts.nums.at(e.num));
        if (!parsed[i].ok) continue;
        std::string key = per_journal ? std::string(facts.journals.at(e.journal)) : std::string();
        // The separator keeps journal and prefix apart: without it, journal "A" with prefix "BC"
        // and journal "AB" with prefix "C" would share one sequence.
        key += '\x1f';
        key += parsed[i].prefix;
        items.push_back({sequences.intern(key), parsed[i].value, e.first_line, i});
    }
    // Makes each sequence one contiguous run of rising values, which the scan below depends on.
    // Among equal values the earliest line comes first, and a gap is reported there.
    std::sort(items.begin(), items.end(), [](const SequenceItem& a, const SequenceItem& b) {
        return std::tie(a.sequence, a.value, a.first_line) <
               std::tie(b.sequence, b.value, b.first_line);
    });
    std::vector<Candidate> gaps, backwards;
    auto text_of = [&](uint32_t i) {
        return to_report_text(facts.nums.at(entries[i].lines.num), utf8);
    };
    for (size_t b = 0; b < items.size();) {
        size_t end = b;
        while (end < items.size() && items[end].sequence == items[b].sequence) ++end;
        // The latest date among the entries of lower numbers, and which entry holds it.
        int32_t latest = INT32_MIN;
        uint32_t latest_entry = unset_code;
        for (size_t g = b; g < end;) {
            size_t same = g;
            while (same < end && items[same].value == items[g].value) ++same;
            const SequenceItem& it = items[g];
            // The first number of a sequence has nothing before it, so a sequence starting at 5
            // shows no gap. With 3 followed by 7, 7 > 4 holds and the missing range is 4 to 6,
            // written in the width of the 7.
            if (g > b && it.value > items[g - 1].value + 1) {
                const Numbered& n = parsed[it.entry];
                const std::string from = number_text(n.prefix, items[g - 1].value + 1, n.width);
                const std::string to = number_text(n.prefix, it.value - 1, n.width);
                gaps.push_back({it.first_line, text_of(it.entry),
                                from == to ? "numéro " + to_report_text(from, utf8) + " absent"
                                           : "numéros " + to_report_text(from, utf8) + " à " +
                                                 to_report_text(to, utf8) + " absents"});
            }
            // Entries of equal value, such as "7" and "07", are compared with lower numbers before
            // the next loop lets them move the latest date, so they are never set against one
            // another. If 5 is dated 10 March, 6 is 12 March and 7 is 11 March, 7 is reported
            // against 6.
            for (size_t k = g; k < same; ++k) {
                const JournalEntry& e = entries[items[k].entry].lines;
                if (e.day != INT32_MIN && latest_entry != unset_code && e.day < latest)
                    backwards.push_back({e.first_line, text_of(items[k].entry),
                                         "l'écriture " + text_of(items[k].entry) + " du " +
                                             dmy_text(e.day) + " suit dans la numérotation " +
                                             "l'écriture " + text_of(latest_entry) + " du " +
                                             dmy_text(latest)});
            }
            for (size_t k = g; k < same; ++k) {
                const JournalEntry& e = entries[items[k].entry].lines;
                // INT32_MIN marks an entry without a usable day, which is passed over here as in
                // the comparison. On equal days the entry already held stays the one named in
                // messages.
                if (e.day != INT32_MIN && (latest_entry == unset_code || e.day > latest)) {
                    latest = e.day;
                    latest_entry = items[k].entry;
                }
            }
            g = same;
        }
        b = end;
    }
    add_in_line_order(G02, gaps, facts.num_column, out);
    add_in_line_order(G03, backwards, facts.num_column, out);
}

} // namespace

void check_entries(const EntryFacts& facts, bool utf8, Collector& out) {
    const bool per_journal = numbered_per_journal(facts);
    out.report().per_journal = per_journal;
    const std::vector<Entry> entries = entries_of(facts, per_journal);
    out.report().entries = entries.size();
    entry_rules(entries, facts, utf8, per_journal, out);
    numbering_rules(entries, facts, utf8, per_journal, out);
}

} // namespace orv::fec_check
