/*
 * Applies the line rules to one record at a time and gathers, as records pass, what the entry and
 * file rules need at the end. record() takes the records in file order: it counts the line, drops
 * it if its width is wrong, then checks its fields. The day and net amount it reads go on to
 * gather_entry(), which files the line under its journal and entry number. Journals, accounts and
 * entry numbers are held as dictionary codes, and the side tables are indexed by those codes.
 * finish() comes after the last record, since it compares the totals and passes the gathered
 * entries on.
 */
#include <cstring>

#include "fec/check/fec_check_pass.h"
#include "fec/io/separator.h"

// The rules of one line, and the gathering of its entry, account and journal.

namespace orv::fec_check {

namespace {

// In these columns empty_field() also takes a date of eight zeros as empty; elsewhere only blank
// text counts.
bool is_date_column(Col c) {
    return c == EcritureDate || c == PieceDate || c == DateLet || c == ValidDate || c == DateRglt;
}

// An amount field: empty, read, or not readable.
struct Amount {
    // micros stays 0 unless the state is read, so empty and bad fields both weigh nothing in the
    // sums. Rules about zero amounts must therefore test for bad first.
    enum { empty, read, bad } state = empty;
    int64_t micros = 0;
};

// Changes a to z alone, whatever the locale, and leaves other bytes as they are; it lets a sense
// written "d" pass as "D".
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

LinePass::LinePass(const HeaderInfo& header, bool utf8, std::optional<int32_t> start,
                   std::optional<int32_t> end, Collector& out, size_t bytes)
    : h_(header), utf8_(utf8), start_(start), end_(end), out_(out) {
    // About a hundred bytes a line and three lines an entry in the files measured.
    const size_t entries = bytes / 300;
    // A file of 30 000 000 bytes reserves room for 100 000 entries. An unknown size comes in as 0,
    // reserves nothing, and the tables grow as they fill.
    nums_.reserve(entries);
    pairs_.reserve(entries);
    pair_of_.reserve(entries);
}

// The collector may return null, and then the column and value are not filled in. The column must
// be in the header: order() and column() turn its position into an index, and -1 would point far
// outside the names. Callers test has(c), or hold a non-empty value from that column, before they
// come here.
void LinePass::add(Rule r, uint64_t line, Col c, std::string_view value, std::string detail) {
    if (FecCheckAnomaly* a = out_.add(r, line, order(c))) {
        a->column = column(c);
        a->value = shown(value);
        a->detail = std::move(detail);
    }
}

// A column missing from the header also reads as empty here, so callers test has() first to tell
// the two apart.
bool LinePass::empty_field(const std::vector<std::string_view>& f, Col c) const {
    std::string_view t = trim_bytes(get(f, c));
    return is_date_column(c) ? empty_date(t) : t.empty();
}

void LinePass::record(const std::vector<std::string_view>& f, uint64_t line, bool quoted) {
    ++out_.report().lines;
    // Runs before the width test, so a separator inside quotes is reported even on a line that is
    // then dropped.
    if (quoted) quoted_fields(f, line);
    // A line whose fields do not match the header's would only give wrong answers below.
    if (!width_ok(f, line)) return;
    empty_fields(f, line);
    const std::optional<int32_t> day = dates(f, line);
    const Wide net = amounts(f, line);
    pairs(f, line);
    account(f, line);
    gather_entry(f, line, net, day);
}

// The line counts as in record(), but none of its fields is read, so its amounts reach neither the
// totals nor an entry.
void LinePass::cut_short(uint64_t line) {
    ++out_.report().lines;
    out_.add(L01, line, 0, "", "",
             "un champ ouvert par un guillemet n'est jamais refermé : la fin du fichier n'a pas "
             "pu être lue");
}

bool LinePass::width_ok(const std::vector<std::string_view>& f, uint64_t line) {
    // With a header width of 19 and trailing_empty set, lines of 19 or 18 fields pass and one of
    // 17 gets L01. For the short form, get() answers with an empty view for the missing last
    // field.
    if (f.size() == h_.width || (h_.trailing_empty && f.size() + 1 == h_.width)) return true;
    out_.add(L01, line, 0, "", std::to_string(f.size()),
             std::to_string(f.size()) + (f.size() > 1 ? " champs" : " champ") +
                 " alors que la ligne d'en-tête en compte " + std::to_string(h_.width));
    return false;
}

void LinePass::quoted_fields(const std::vector<std::string_view>& f, uint64_t line) {
    const char seps[] = {h_.separator, '\r', '\n'};
    for (size_t k = 0; k < f.size(); ++k) {
        const std::string_view v = f[k];
        bool inside = false;
        for (char s : seps) inside |= v.find(s) != std::string_view::npos;
        if (!inside) continue;
        // Goes to the collector by position, not through add(): the width is not yet checked, so
        // the field may lie beyond the header's names and have no column.
        if (FecCheckAnomaly* a = out_.add(L13, line, static_cast<uint32_t>(k))) {
            a->column = k < h_.names.size() ? h_.names[k] : "";
            a->value = shown(v);
            a->detail = v.find(h_.separator) != std::string_view::npos
                            ? "le champ contient le séparateur entre guillemets"
                            : "le champ contient un saut de ligne entre guillemets";
        }
    }
}

void LinePass::empty_fields(const std::vector<std::string_view>& f, uint64_t line) {
    // A blank Sens matters only when the header works by amount and sense.
    for (Col c : {EcritureNum, EcritureDate, CompteNum, CompteLib, EcritureLib, Sens})
        if (has(c) && (c != Sens || h_.amount_and_sense) && empty_field(f, c))
            add(L02, line, c, get(f, c), std::string("champ ") + column_name(c) + " vide");
    for (Col c : {JournalCode, JournalLib, PieceRef, PieceDate, ValidDate, Debit, Credit, Montant})
        if (has(c) && empty_field(f, c))
            add(L09, line, c, get(f, c), std::string("champ ") + column_name(c) + " vide");
}

// Gives back the day of EcritureDate, or nothing when that column is absent, empty or unreadable.
// The other date columns are only checked.
std::optional<int32_t> LinePass::dates(const std::vector<std::string_view>& f, uint64_t line) {
    std::optional<int32_t> entry_day;
    for (Col c : {EcritureDate, PieceDate, DateLet, ValidDate, DateRglt}) {
        if (!has(c)) continue;
        const std::string_view t = trim_bytes(get(f, c));
        if (empty_date(t)) continue;
        const DateRead d = read_check_date(t);
        if (d.kind == DateRead::bad) {
            add(L03, line, c, get(f, c), "n'est pas une date réelle du calendrier");
            continue;
        }
        // A date in another form is still used: 2023-01-31 gets L10, and its day is compared with
        // the exercise all the same.
        if (d.kind == DateRead::other_form)
            add(L10, line, c, get(f, c), "date du " + dmy_text(d.day) + " non écrite AAAAMMJJ");
        if (c == EcritureDate) entry_day = d.day;
    }
    // Both bounds belong to the exercise. If either is unknown, no line gets L07.
    if (entry_day && start_ && end_ && (*entry_day < *start_ || *entry_day > *end_))
        add(L07, line, EcritureDate, get(f, EcritureDate),
            "écriture du " + dmy_text(*entry_day) + " hors de l'exercice du " + dmy_text(*start_) +
                " au " + dmy_text(*end_));
    return entry_day;
}

// Returns debit minus credit in millionths and adds the line to the file totals. A debit of 12,50
// returns 12 500 000, and a credit of the same amount returns the negative.
Wide LinePass::amounts(const std::vector<std::string_view>& f, uint64_t line) {
    Amount read[ColCount];
    // Montantdevise is checked for its form only and does not enter the totals.
    for (Col c : {Debit, Credit, Montant, Montantdevise}) {
        if (!has(c)) continue;
        const std::string_view t = trim_bytes(get(f, c));
        if (t.empty()) continue;
        const AmountRead a = read_check_amount(t);
        // A number can be well formed and still too large or too fine to hold exactly. Both cases
        // are bad, but the detail tells them apart.
        if (!a.ok || a.out_of_range) {
            read[c].state = Amount::bad;
            add(L04, line, c, get(f, c),
                a.ok ? "montant hors des limites de lecture exacte (plus de six décimales ou "
                       "mille milliards)"
                     : "montant illisible : seuls un signe, des chiffres et une virgule décimale "
                       "sont attendus");
            continue;
        }
        read[c] = {Amount::read, a.micros};
        if (a.point || a.trailing_sign || a.exponent) {
            std::string why = a.point ? "point décimal" : "";
            if (a.trailing_sign) why += std::string(why.empty() ? "" : ", ") + "signe final";
            if (a.exponent) why += std::string(why.empty() ? "" : ", ") + "exposant";
            add(L11, line, c, get(f, c), "montant écrit avec " + why);
        }
    }
    if (h_.amount_and_sense) {
        int sign = 0;
        if (has(Sens)) {
            const std::string_view t = trim_bytes(get(f, Sens));
            const std::string s = upper_ascii(t);
            // Sign 0 stands for a sense that is blank or not recognised. A blank one is left to
            // empty_fields(), so L08 needs some text.
            sign = s == "D" || s == "+1" ? 1 : s == "C" || s == "-1" ? -1 : 0;
            if (!t.empty() && sign == 0)
                add(L08, line, Sens, get(f, Sens), "sens attendu : D, C, +1 ou -1");
        }
        const Amount& m = read[Montant];
        if (has(Montant) && m.state != Amount::bad && m.micros == 0)
            add(L05, line, Montant, get(f, Montant), "montant nul");
        // With sign 0 the line adds nothing to either total and its net is 0. Otherwise a Montant
        // of 100 with sense C adds 100 to the credits and returns -100.
        const Wide v = m.state == Amount::read ? m.micros : 0;
        (sign > 0 ? total_debit_ : total_credit_) += sign ? v : 0;
        return sign * v;
    }
    const Amount &d = read[Debit], &c = read[Credit];
    // The two zero tests agree when both sides are zero or both are filled: 50 and 0 passes, while
    // 50 and 20 or 0 and 0 gets L05. A blank counts as zero; an unreadable side already has its
    // L04.
    if (has(Debit) && has(Credit) && d.state != Amount::bad && c.state != Amount::bad &&
        (d.micros == 0) == (c.micros == 0))
        add(L05, line, Debit, get(f, Debit),
            d.micros == 0
                ? "débit et crédit tous deux nuls"
                : "débit et crédit tous deux renseignés (crédit " + shown(get(f, Credit)) + ")");
    const int64_t dv = d.state == Amount::read ? d.micros : 0;
    const int64_t cv = c.state == Amount::read ? c.micros : 0;
    // The totals are Wide because ten amounts near the 18-digit limit of read_check_amount()
    // already exceed int64_t.
    total_debit_ += dv;
    total_credit_ += cv;
    return static_cast<Wide>(dv) - cv;
}

void LinePass::pairs(const std::vector<std::string_view>& f, uint64_t line) {
    for (auto [a, b] : {std::pair{CompAuxNum, CompAuxLib}, std::pair{EcritureLet, DateLet},
                        std::pair{Montantdevise, Idevise}}) {
        if (!has(a) || !has(b)) continue;
        const bool ea = empty_field(f, a), eb = empty_field(f, b);
        if (ea == eb) continue;
        // The anomaly is placed on the empty column and its detail quotes the filled one:
        // EcritureLet "AA" beside a DateLet of zeros is reported under DateLet.
        const Col filled = ea ? b : a, empty = ea ? a : b;
        add(L06, line, empty, get(f, empty),
            std::string(column_name(filled)) + " renseigné (« " + shown(get(f, filled)) +
                " ») mais " + column_name(empty) + " vide");
    }
}

void LinePass::note_label(Labels& labels, std::string_view label, uint64_t line, Rule rule,
                          Col code_col, Col label_col, std::string_view code) {
    // An empty first means no label was met yet, so callers pass non-blank labels only. Labels are
    // compared byte for byte, and each new one is reported once: Banque, Caisse, Caisse gives one
    // anomaly, on the second line.
    if (labels.first.empty()) {
        labels.first.assign(label);
        return;
    }
    if (labels.first == label) return;
    for (const std::string& o : labels.others)
        if (o == label) return;
    labels.others.emplace_back(label);
    add(rule, line, label_col, label,
        std::string(rule == G04 ? "le compte " : "le journal ") + shown(code) +
            " porte déjà le libellé « " + shown(labels.first) + " »");
    (void)code_col;
}

void LinePass::account(const std::vector<std::string_view>& f, uint64_t line) {
    const std::string_view num = get(f, CompteNum);
    if (has(CompteNum) && !trim_bytes(num).empty()) {
        // The length test must come first, as it guards the three indexes. The number is taken
        // untrimmed, so a leading space also gets L12.
        if (num.size() < 3 || !std::isdigit(static_cast<unsigned char>(num[0])) ||
            !std::isdigit(static_cast<unsigned char>(num[1])) ||
            !std::isdigit(static_cast<unsigned char>(num[2])))
            add(L12, line, CompteNum, num, "le numéro de compte doit commencer par trois chiffres");
        const std::string_view label = get(f, CompteLib);
        if (has(CompteLib) && !trim_bytes(label).empty()) {
            const uint32_t code = accounts_.intern(num);
            // Relies on intern() numbering new texts 0, 1, 2 in order: a new code equals the
            // table's size and gets the next slot. Interning an account elsewhere without adding a
            // slot would break this index.
            if (code == account_labels_.size()) account_labels_.emplace_back();
            note_label(account_labels_[code], label, line, G04, CompteNum, CompteLib, num);
        }
    }
}

void LinePass::gather_entry(const std::vector<std::string_view>& f, uint64_t line, Wide net,
                            std::optional<int32_t> day) {
    const std::string_view journal = get(f, JournalCode);
    // The lines of one journal mostly follow one another too.
    uint32_t jc = last_journal_;
    // The unset test comes first because there is no text to look up before the first line.
    if (jc == unset_code || journals_.at(jc) != journal)
        jc = last_journal_ = journals_.intern(journal);
    // The slot is added even when the label is blank, which keeps journal_labels_ in step with
    // journals_.
    if (jc == journal_labels_.size()) journal_labels_.emplace_back();
    const std::string_view jl = get(f, JournalLib);
    if (!trim_bytes(journal).empty() && !trim_bytes(jl).empty())
        note_label(journal_labels_[jc], jl, line, G05, JournalCode, JournalLib, journal);
    const std::string_view num = get(f, EcritureNum);
    // A line without an entry number has already counted in the file totals but joins no entry.
    if (!has(EcritureNum) || trim_bytes(num).empty()) return;
    // The lines of one entry follow one another: most lines belong to the entry before.
    uint32_t p = last_pair_;
    // Journal and number must both match, since two journals may each have an entry 1.
    if (p == unset_code || pairs_[p].journal != jc || nums_.at(pairs_[p].num) != num) {
        const uint32_t n = nums_.intern(num);
        // The journal fills the high 32 bits and the number the low 32, so two different pairs
        // cannot share a key.
        const uint64_t key = (uint64_t{jc} << 32) | n;
        // The next free index is offered, and a known key keeps its old one. Lines of an entry
        // scattered through the file thus still meet in one JournalEntry.
        auto [it, fresh] = pair_of_.try_emplace(key, static_cast<uint32_t>(pairs_.size()));
        if (fresh) {
            JournalEntry e;
            e.journal = jc;
            e.num = n;
            e.first_line = line;
            pairs_.push_back(e);
        }
        p = last_pair_ = it->second;
    }
    // Taken after the push_back above, which may move the vector; for the same reason last_pair_
    // is an index and not a pointer.
    JournalEntry& e = pairs_[p];
    ++e.lines;
    e.net += net;
    const std::string_view date = trim_bytes(get(f, EcritureDate));
    if (empty_date(date)) return;
    if (e.date_text == unset_code) {
        e.date_text = date_texts_.intern(date);
        // The day comes only from the line that gave the first date text; if that text does not
        // read, it stays INT32_MIN.
        if (day) e.day = *day;
    } else if (date_texts_.at(e.date_text) != date) {
        e.several_dates = true;
    }
}

void LinePass::finish() {
    FecCheckReport& r = out_.report();
    if (r.lines == 0) out_.add(F06, 0, 0, "", "", "le fichier ne contient que sa ligne d'en-tête");
    // The sums are whole millionths, so the comparison is exact and needs no tolerance. A positive
    // difference means more debits than credits.
    if (total_debit_ != total_credit_)
        out_.add(G01, 0, 0, "", micros_text(total_debit_ - total_credit_),
                 "total des débits " + micros_text(total_debit_) + ", total des crédits " +
                     micros_text(total_credit_));
    // Without this column no entry was gathered, and column() below would have no name to return.
    if (!has(EcritureNum)) return;
    check_entries({journals_, nums_, date_texts_, pairs_, column(EcritureNum)}, utf8_, out_);
}

} // namespace orv::fec_check
