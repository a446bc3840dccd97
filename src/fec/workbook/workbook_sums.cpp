/*
 * Fills every figure of the workbook in one loop over the rows, then sorts the groups and the
 * cross table once the loop is over. The loop handles dictionary codes rather than texts: texts
 * are read when the account prefixes are tabulated and when results are sorted. Codes index
 * vectors sized from the dictionaries, so a missing cell, turned into `none`, must be tested
 * before it is used as an index. A row feeds each result under that result's own condition, so it
 * may count in one and not in another.
 */
#include <algorithm>
#include <bit>
#include <map>
#include <string_view>
#include <unordered_map>

#include "fec/workbook/workbook_sums.h"

// The sheets' figures in a single pass: each line's cells are read once for every sheet, where
// each sheet once read them again. Sums still add the lines one after the other, as before.

namespace orv {

namespace {

// Stands both for a missing cell and for a group or slot not yet given out.
constexpr uint32_t none = UINT32_MAX;

// Groups by (code, label) as the lines come.
template <class Sums> class PairGroups {
  public:
    // One entry per code of the dictionary: at() must be given real codes, as `none` would index
    // past the end.
    explicit PairGroups(const Column& code) : last_(code.dictionary().size(), {none, none}) {}
    // The reference holds until the next call that adds a group, since groups_ may then move its
    // elements.
    Sums& at(uint32_t code, uint32_t label) {
        // A code nearly always comes with one label: the group of its last pair is tried first.
        auto& [last_label, last_group] = last_[code];
        // The second test matters for a label equal to `none`: it would match an unused entry,
        // whose group number indexes nothing.
        if (last_label != label || last_group == none) {
            // Code in the high 32 bits, label in the low ones: code 2 with label 5 gives 2 * 2^32
            // + 5 = 8589934597. A known pair keeps its group number; a new one takes the next.
            auto [it, fresh] = index_.try_emplace(uint64_t(code) << 32 | label, groups_.size());
            if (fresh) groups_.push_back({code, label, Sums{}});
            last_label = label;
            last_group = static_cast<uint32_t>(it->second);
        }
        return groups_[last_group].sums;
    }
    // In the order of the code's text and then the label's.
    std::vector<PairGroup<Sums>> sorted(const Column& code, const Column& label) && {
        const Dictionary& codes = code.dictionary();
        const Dictionary& labels = label.dictionary();
        // Sorting moves the groups, so the numbers held in index_ and last_ no longer match them;
        // at() must not be called afterwards.
        std::sort(groups_.begin(), groups_.end(), [&](const auto& a, const auto& b) {
            const int c = codes.at(a.code).compare(codes.at(b.code));
            return c != 0 ? c < 0 : labels.at(a.label) < labels.at(b.label);
        });
        // A member is not moved by a plain return: without std::move the whole vector would be
        // copied.
        return std::move(groups_);
    }

  private:
    std::unordered_map<uint64_t, size_t> index_;
    std::vector<PairGroup<Sums>> groups_;
    std::vector<std::pair<uint32_t, uint32_t>> last_;
};

uint32_t bit(bool on, Figure f) { return uint32_t(on) << f; }

// The ranges overlap, so one prefix may set several bits: 64 sets f64, f60_64, f60_66 and
// caf_c_range.
uint32_t figures_of_cpte2(int64_t c2) {
    return bit(c2 == 63, f63) | bit(c2 == 64, f64) | bit(c2 >= 70 && c2 <= 74, f70_74) |
           bit(c2 >= 60 && c2 <= 64, f60_64) | bit(c2 == 76, f76) | bit(c2 == 66, f66) |
           bit(c2 >= 70 && c2 <= 76, f70_76) | bit(c2 >= 60 && c2 <= 66, f60_66) |
           bit(c2 == 77, f77) | bit(c2 == 67, f67) | bit(c2 == 69, f69) | bit(c2 == 79, f79) |
           bit(c2 >= 10 && c2 <= 14, f10_14) | bit(c2 >= 70 && c2 <= 77, caf_p_range) |
           bit(c2 >= 60 && c2 <= 67, caf_c_range);
}

uint32_t figures_of_cpte3(int64_t c3) {
    return bit(c3 == 786, f786) | bit(c3 == 686, f686) | bit(c3 == 796, f796) |
           bit(c3 >= 681 && c3 <= 686, f681_686) | bit(c3 >= 781 && c3 <= 786, f781_786) |
           bit(c3 >= 791 && c3 <= 796, f791_796) | bit(c3 == 787, f787) | bit(c3 == 687, f687) |
           bit(c3 == 797, f797) | bit(c3 == 775 || c3 == 757, caf_p_aside) |
           bit(c3 == 675 || c3 == 657, caf_c_aside);
}

// Which key figures a line's Solde goes to, looked up once per prefix rather than tested on
// every line.
class FigureBits {
  public:
    // Indexed by account code. "701" sets both f70 and f7; an empty or one-character text is
    // merely cut shorter by substr, without throwing.
    explicit FigureBits(const Dictionary& accounts) : starts_(accounts.size()) {
        for (uint32_t c = 0; c < accounts.size(); ++c) {
            std::string_view s = accounts.at(c);
            starts_[c] = bit(s.substr(0, 2) == "70", f70) | bit(s.substr(0, 1) == "6", f6) |
                         bit(s.substr(0, 1) == "7", f7);
        }
        for (int64_t p = 0; p < 100; ++p) by_c2_[static_cast<size_t>(p)] = figures_of_cpte2(p);
        for (int64_t p = 0; p < 1000; ++p) by_c3_[static_cast<size_t>(p)] = figures_of_cpte3(p);
    }
    uint32_t of(uint32_t account, int64_t c2, int64_t c3) const {
        // Prefixes outside the tables go to the functions that filled them, so a negative or large
        // value is never used as an index and sets no bit.
        uint32_t m =
            (account == none ? 0 : starts_[account]) |
            (c2 >= 0 && c2 < 100 ? by_c2_[static_cast<size_t>(c2)] : figures_of_cpte2(c2)) |
            (c3 >= 0 && c3 < 1000 ? by_c3_[static_cast<size_t>(c3)] : figures_of_cpte3(c3));
        // A CAF bit needs its Cpte2 range without the Cpte3 exception: 77 with 771 sets f_caf_p,
        // 77 with 775 does not.
        m |= ((m >> caf_p_range & ~(m >> caf_p_aside)) & 1) << f_caf_p;
        m |= ((m >> caf_c_range & ~(m >> caf_c_aside)) & 1) << f_caf_c;
        // Drops the four helper bits from figure_count up; left in, they would make the caller
        // index past the end of `figures`.
        return m & ((1u << figure_count) - 1);
    }

  private:
    std::vector<uint32_t> starts_;
    std::array<uint32_t, 100> by_c2_{};
    std::array<uint32_t, 1000> by_c3_{};
};

// Each account prefix gets a slot when first seen (a table for the usual small prefixes, a map
// for the others), each slot a count per journal code.
class CrossCounter {
  public:
    // The dictionary is kept by reference and must outlive the counter.
    explicit CrossCounter(const Dictionary& journals)
        : journals_(journals), used_(journals.size(), 0), small_(1000, none) {}
    // A line without a number still registers its journal and prefix, so a row or column of zeros
    // can appear in the result.
    void add(uint32_t journal, int64_t prefix, bool numbered) {
        used_[journal] = 1;
        uint32_t& slot = prefix >= 0 && prefix < 1000
                             ? small_[static_cast<size_t>(prefix)]
                             : others_.try_emplace(prefix, none).first->second;
        if (slot == none) {
            slot = static_cast<uint32_t>(prefixes_.size());
            prefixes_.push_back(prefix);
            // A new prefix appends a full row of zeros, which leaves the earlier rows where they
            // are. With 4 journals, slot 2 and journal 3 fall at 2 * 4 + 3 = 11.
            counts_.resize(counts_.size() + journals_.size(), 0);
        }
        counts_[slot * journals_.size() + journal] += numbered;
    }
    CrossCounts sorted() const {
        CrossCounts out;
        for (uint32_t c = 0; c < journals_.size(); ++c)
            if (used_[c]) out.journals.push_back(c);
        std::sort(out.journals.begin(), out.journals.end(),
                  [&](uint32_t a, uint32_t b) { return journals_.at(a) < journals_.at(b); });
        // Slot numbers are sorted instead of the rows of counts_: prefixes 607, 401, 512 give the
        // slots 1, 2, 0.
        std::vector<uint32_t> slots(prefixes_.size());
        for (uint32_t k = 0; k < slots.size(); ++k) slots[k] = k;
        std::sort(slots.begin(), slots.end(),
                  [&](uint32_t a, uint32_t b) { return prefixes_[a] < prefixes_[b]; });
        for (const uint32_t slot : slots) {
            out.prefixes.push_back(prefixes_[slot]);
            // Only the columns of journals seen are copied, in the order of out.journals, so the
            // width of a row shrinks from the dictionary's size to that list's.
            for (const uint32_t j : out.journals)
                out.counts.push_back(counts_[slot * journals_.size() + j]);
        }
        return out;
    }

  private:
    const Dictionary& journals_;
    std::vector<uint8_t> used_;
    std::vector<uint32_t> small_;
    std::map<int64_t, uint32_t> others_;
    std::vector<int64_t> prefixes_;
    std::vector<uint64_t> counts_;
};

uint32_t code_or_none(const Column* c, size_t row) {
    return c->is_missing(row) ? none : c->code(row);
}

double sum_or_zero(const Column* c, size_t row) {
    return c->is_missing(row) ? 0.0 : c->number(row);
}

} // namespace

WorkbookSums workbook_sums(const FecTable& t, const WorkbookColumns& l) {
    WorkbookSums out;
    PairGroups<AccountSums> accounts(*l.compte_num);
    PairGroups<JournalSums> journals(*l.journal_code);
    const FigureBits figure_bits(l.compte_num->dictionary());
    CrossCounter cross(l.journal_code->dictionary());
    for (size_t row = 0; row < t.rows(); ++row) {
        const uint32_t account = code_or_none(l.compte_num, row);
        const uint32_t account_label = code_or_none(l.compte_lib, row);
        const uint32_t journal = code_or_none(l.journal_code, row);
        const uint32_t journal_label = code_or_none(l.journal_lib, row);
        const bool numbered = !l.ecriture_num->is_missing(row);
        const bool has_solde = !l.solde->is_missing(row);
        const double debit = sum_or_zero(l.debit, row), credit = sum_or_zero(l.credit, row);
        const double solde = has_solde ? l.solde->number(row) : 0.0;
        const int64_t c2 = l.cpte2->whole(row), c3 = l.cpte3->whole(row);
        if (account != none && account_label != none) {
            AccountSums& s = accounts.at(account, account_label);
            s.debit += debit;
            s.credit += credit;
            s.solde += solde;
        }
        if (has_solde)
            for (uint32_t m = figure_bits.of(account, c2, c3); m; m &= m - 1)
                out.figures[static_cast<size_t>(std::countr_zero(m))] += solde;
        if (journal != none && journal_label != none) {
            JournalSums& j = journals.at(journal, journal_label);
            j.lines += numbered;
            j.debit += debit;
            j.credit += credit;
        }
        // No label is needed here: a line with a journal code but no label counts in the cross
        // table and not in the journal groups.
        if (journal != none) cross.add(journal, c3, numbered);
        // The bound is included: 500 is listed, 499.99 is not, nor is any negative Solde.
        if (c3 == 615 && has_solde && solde >= 500) out.large_services.push_back(row);
        // A missing rate is not taken for zero: such a line stays off the list.
        if (c2 == 70 && !l.rate->is_missing(row) && l.rate->number(row) == 0)
            out.untaxed_sales.push_back(row);
    }
    // sorted() can only be called on an expiring object, hence the std::move; both group holders
    // are spent after this.
    out.accounts = std::move(accounts).sorted(*l.compte_num, *l.compte_lib);
    out.journals = std::move(journals).sorted(*l.journal_code, *l.journal_lib);
    out.cross = cross.sorted();
    return out;
}

} // namespace orv
