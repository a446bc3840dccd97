/*
 * Checks the file's name and its header line, and works out where each known column sits. The
 * header goes through in steps: the separator is chosen by counting, the line is split, the names
 * are folded for comparison, and the layout is deduced from the columns present before their
 * places are judged against it. Without a separator the later steps are skipped and the caller
 * gets a zero separator. The name check is independent of the header and also yields the closing
 * date.
 */
#include <algorithm>

#include "base/unicode.h"
#include "fec/check/fec_check_collect.h"
#include "fec/io/delimited.h"
#include "fec/io/separator.h"
#include "fec/table/cell_reading.h"

// The rules on the file's name and on its header line.

namespace orv::fec_check {

// Empty text is refused, so a missing part cannot pass for a number.
bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Indexed by Col, so the names must stay in the order of that enumeration.
constexpr const char* column_names[ColCount] = {
    "JournalCode",   "JournalLib", "EcritureNum", "EcritureDate", "CompteNum",   "CompteLib",
    "CompAuxNum",    "CompAuxLib", "PieceRef",    "PieceDate",    "EcritureLib", "Debit",
    "Credit",        "Montant",    "Sens",        "EcritureLet",  "DateLet",     "ValidDate",
    "Montantdevise", "Idevise",    "DateRglt",    "ModeRglt",     "NatOp",       "IdClient"};

// A column name as the layouts compare it: no case, no accents, no surrounding blanks.
std::string folded(const std::string& utf8) {
    // U+00C0 to U+00FF without their accents; '*' where no letter stands.
    static constexpr char base[] =
        "aaaaaaaceeeeiiiidnooooo*ouuuuy*saaaaaaaceeeeiiiidnooooo*ouuuuy*y";
    // Holds one byte per character read, so "ÉcritureLib " becomes "ecriturelib". Characters
    // outside the two ranges become '?', which occurs in no known name and so prevents a match.
    std::string out;
    for (char32_t c : from_utf8(utf8)) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        else if (c >= 0xC0 && c <= 0xFF)
            out.push_back(base[c - 0xC0]);
        else
            out.push_back('?');
    }
    size_t b = out.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return out.substr(b, out.find_last_not_of(" \t") + 1 - b);
}

// Expects a name already folded, since just the table's side is folded here.
std::optional<Col> known_column(const std::string& name) {
    for (int c = 0; c < ColCount; ++c)
        if (folded(column_names[c]) == name) return static_cast<Col>(c);
    return std::nullopt;
}

// Columns in their legal order: 18 with extension 0, 21 once the three settlement and operation
// columns are added at 3, and 22 with IdClient at 4.
std::vector<Col> layout_of(bool amount_and_sense, int extension) {
    std::vector<Col> l = {JournalCode, JournalLib, EcritureNum, EcritureDate, CompteNum,  CompteLib,
                          CompAuxNum,  CompAuxLib, PieceRef,    PieceDate,    EcritureLib};
    if (amount_and_sense) {
        l.push_back(Montant);
        l.push_back(Sens);
    } else {
        l.push_back(Debit);
        l.push_back(Credit);
    }
    for (Col c : {EcritureLet, DateLet, ValidDate, Montantdevise, Idevise}) l.push_back(c);
    if (extension >= 3)
        for (Col c : {DateRglt, ModeRglt, NatOp}) l.push_back(c);
    if (extension == 4) l.push_back(IdClient);
    return l;
}

char header_separator(std::string_view line) {
    const auto tabs = std::count(line.begin(), line.end(), '\t');
    const auto bars = std::count(line.begin(), line.end(), '|');
    if (tabs == 0 && bars == 0) return 0;
    // The more frequent character wins and a tie goes to the tab, so a stray bar inside a tabbed
    // header does not change the split.
    return tabs >= bars ? '\t' : '|';
}

void place_columns(HeaderInfo& h, const std::vector<std::string>& names, Collector& out) {
    std::array<bool, ColCount> present{};
    for (size_t k = 0; k < names.size(); ++k)
        if (auto c = known_column(names[k])) present[*c] = true;
    int extension = 0;
    // One of the three columns is enough to expect them all, and the missing ones are then
    // reported by F04. IdClient is tested afterwards because its layout includes those three.
    if (present[DateRglt] || present[ModeRglt] || present[NatOp]) extension = 3;
    if (present[IdClient]) extension = 4;
    // A Debit or Credit column keeps the debit and credit layout, so a Montant beside it falls
    // outside and is reported by F05.
    h.amount_and_sense = (present[Montant] || present[Sens]) && !present[Debit] && !present[Credit];
    const std::vector<Col> layout = layout_of(h.amount_and_sense, extension);
    // Place of a column in the chosen layout, or -1 when the layout does not have it.
    std::array<int, ColCount> rank;
    rank.fill(-1);
    for (size_t r = 0; r < layout.size(); ++r) rank[layout[r]] = static_cast<int>(r);
    // Field index of each column, with -1 for one that is absent.
    h.where.fill(-1);
    std::vector<int> ranks_in_order; // of the layout's columns, in the header's order
    std::vector<size_t> fields_in_order;
    for (size_t k = 0; k < names.size(); ++k) {
        // A separator at the end of the header leaves an empty last field, which is not reported
        // as a column without a name.
        if (k + 1 == names.size() && h.trailing_empty) break;
        auto c = known_column(names[k]);
        const uint32_t order = static_cast<uint32_t>(k);
        if (!c || rank[*c] < 0) {
            out.add(F05, 1, order, h.names[k], h.names[k],
                    names[k].empty() ? "colonne sans nom"
                                     : "colonne hors de la description du fichier retenue");
        } else if (h.where[*c] >= 0) {
            out.add(F05, 1, order, h.names[k], h.names[k], "colonne en double");
        } else {
            // The first occurrence keeps the place. A repeat is reported above and stays out of
            // the order comparison, so the ranks below are distinct.
            h.where[*c] = static_cast<int>(k);
            ranks_in_order.push_back(rank[*c]);
            fields_in_order.push_back(k);
        }
    }
    // Compared with the other columns of the layout that are there, so that one missing column
    // does not put every later one out of place.
    std::vector<int> expected = ranks_in_order;
    std::sort(expected.begin(), expected.end());
    // For JournalLib, JournalCode, EcritureNum the ranks are 1, 0, 2 against the expected 0, 1, 2.
    // The first two are reported, JournalLib as belonging in position 2 and JournalCode in
    // position 1.
    for (size_t j = 0; j < expected.size(); ++j)
        if (ranks_in_order[j] != expected[j]) {
            const size_t k = fields_in_order[j];
            out.add(F05, 1, static_cast<uint32_t>(k), h.names[k], h.names[k],
                    "colonne hors de sa place : la description la met en position " +
                        std::to_string(
                            1 +
                            std::lower_bound(expected.begin(), expected.end(), ranks_in_order[j]) -
                            expected.begin()) +
                        " parmi les colonnes présentes");
        }
    // A missing column has no field number, so its rank in the layout orders it among the other
    // F04 anomalies.
    for (size_t r = 0; r < layout.size(); ++r)
        if (h.where[layout[r]] < 0)
            out.add(F04, 1, static_cast<uint32_t>(1000 + r), column_names[layout[r]], "",
                    std::string("la colonne ") + column_names[layout[r]] +
                        " manque dans la ligne d'en-tête");
}

} // namespace

const char* column_name(Col c) { return column_names[c]; }

} // namespace orv::fec_check

namespace orv {

std::optional<int32_t> fec_closing_date(std::string_view file_name) {
    const size_t dot = file_name.rfind('.');
    const std::string_view stem =
        file_name.substr(0, dot == std::string_view::npos ? file_name.size() : dot);
    // The last eleven characters are "FEC" in capitals and eight digits. What precedes them is not
    // examined, so "copie_FEC20231231.txt" still gives 31 December 2023.
    if (stem.size() >= 11 && stem.substr(stem.size() - 11, 3) == "FEC" &&
        fec_check::all_digits(stem.substr(stem.size() - 8)))
        return read_yyyymmdd(stem.substr(stem.size() - 8));
    return std::nullopt;
}

} // namespace orv

namespace orv::fec_check {

std::optional<int32_t> check_file_name(const std::string& file_name, Collector& out) {
    const size_t dot = file_name.rfind('.');
    const std::string_view stem =
        std::string_view(file_name).substr(0, dot == std::string::npos ? file_name.size() : dot);
    const std::optional<int32_t> closing = fec_closing_date(file_name);
    // Looks at the start of the name alone, so the key of the SIREN is still checked when the date
    // part is wrong.
    const bool siren =
        stem.size() >= 12 && all_digits(stem.substr(0, 9)) && stem.substr(9, 3) == "FEC";
    // Twenty characters are 9 for the SIREN, 3 for FEC and 8 for the date. The exact length rules
    // out extra text between the parts, which the separate tests at each end would let through.
    if (!(siren && stem.size() == 20 && closing))
        out.add(F01, 0, 0, "", file_name,
                "le nom doit être le SIREN (neuf chiffres), FEC et la date de clôture AAAAMMJJ, "
                "avant l'extension");
    if (siren && !siren_key_ok(stem.substr(0, 9)))
        out.add(F02, 0, 0, "", std::string(stem.substr(0, 9)),
                "la clé de contrôle du SIREN " + std::string(stem.substr(0, 9)) + " est fausse");
    return closing;
}

HeaderInfo check_header(std::string_view line, bool utf8, Collector& out) {
    HeaderInfo h;
    // A byte order mark or leading spaces would otherwise stick to the first column's name.
    // Leading tabs are kept, because a tab may be the separator after an empty first field.
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    h.separator = header_separator(line);
    if (!h.separator) {
        out.add(F03, 1, 0, "", to_report_text(line.substr(0, 200), utf8),
                "la ligne d'en-tête ne contient ni tabulation ni barre verticale");
        return h;
    }
    std::vector<std::string_view> fields;
    DelimitedReader reader(line, h.separator);
    reader.next(fields);
    // Counts the empty field left by a trailing separator too.
    h.width = fields.size();
    std::vector<std::string> names;
    // Both lists follow the field index: one keeps the header's own spelling for the report, the
    // other the folded form for matching.
    for (std::string_view f : fields) {
        h.names.push_back(to_report_text(trim_bytes(f), utf8));
        names.push_back(folded(h.names.back()));
    }
    h.trailing_empty = h.width > 1 && names.back().empty();
    place_columns(h, names, out);
    return h;
}

} // namespace orv::fec_check
