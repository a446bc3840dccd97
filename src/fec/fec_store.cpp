/*
 * Holds the operations on the session's table of loaded FEC lines: loading it from a
 * semicolon-separated file, dropping one SIREN and period, spotting lines that occur once, and
 * listing what is loaded with its totals. A load goes from a mapped file through header names, a
 * conversion chosen per column, and typed or text columns, and ends as a table only if the whole
 * file was accepted. The operations share no hidden state: each works on the table or session
 * passed to it. They find columns by exact name, so the names given at load time decide what the
 * listing, the release and the twin search can see.
 */
#include "fec/fec_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/builtin_frame.h"
#include "engine/text_form.h"
#include "fec/detail/cell_reading.h"
#include "fec/detail/delimited.h"
#include "fec/detail/loader_internals.h"

namespace orv {

// The session keeps ownership through the shared pointer, so the returned reference is good only
// while fec.multifec still points to that table. Calling this creates the table; code that must
// not create one tests the pointer instead, as mesure_memoire does.
FecTable& multifec_of(FecState& fec) {
    if (!fec.multifec) fec.multifec = std::make_shared<FecTable>();
    return *fec.multifec;
}

// ---- Lines without a twin ---------------------------------------------------------------------

namespace {

// These columns are left out when lines are compared, so one line present under two SIREN_FEC or
// two Version values still counts as a twin. The match is exact: a renamed duplicate such as
// "Version.1" is compared like other columns.
bool identification_column(std::string_view name) {
    static constexpr std::string_view ids[] = {"SIREN_FEC", "AAAAMM_FEC", "Version", "CodeEntité",
                                               "Secteur",   "Périmètre",  "ANNEE",   "MOIS"};
    return std::find(std::begin(ids), std::end(ids), name) != std::end(ids);
}

// Numbers compare as values (a whole 2 equals the number 2.0; two not-a-numbers are equal),
// texts as texts, dates as dates; kinds never mix otherwise.
bool same_cell(const Column& c, size_t a, size_t b) {
    // Both rows belong to one column, which is why comparing dictionary codes is enough for texts.
    // Two whole numbers are compared as integers, because going through double would merge
    // neighbours beyond 2^53; the double is used only when a whole meets a number.
    CellKind ka = c.kind_at(a), kb = c.kind_at(b);
    auto numeric = [](CellKind k) { return k == CellKind::Number || k == CellKind::Whole; };
    if (ka != kb && !(numeric(ka) && numeric(kb))) return false;
    switch (ka) {
    case CellKind::Missing:
        return true;
    case CellKind::String:
        return c.code(a) == c.code(b);
    case CellKind::Date:
        return c.date(a) == c.date(b);
    default: {
        if (ka == CellKind::Whole && kb == CellKind::Whole) return c.whole(a) == c.whole(b);
        double x = ka == CellKind::Whole ? static_cast<double>(c.whole(a)) : c.number(a);
        double y = kb == CellKind::Whole ? static_cast<double>(c.whole(b)) : c.number(b);
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    }
}

// Must agree with same_cell: cells that are equal there need the same hash here, or
// lines_without_twin would put twins in different groups and miss them. The reverse is not needed,
// since a collision is settled by same_cell.
uint64_t cell_hash(const Column& c, size_t row) {
    uint64_t h = 0;
    switch (c.kind_at(row)) {
    case CellKind::Missing:
        h = 0x9e37;
        break;
    case CellKind::String:
        // The high constants put text codes and dates in separate ranges, so code 5 and date 5
        // start from different values before mixing.
        h = 0x1000000000ull + c.code(row);
        break;
    case CellKind::Date:
        h = 0x2000000000ull + static_cast<uint32_t>(c.date(row));
        break;
    case CellKind::Whole:
    case CellKind::Number: {
        // A whole is hashed through its double so that 2 and 2.0, equal for same_cell, give the
        // same bits. Large wholes that round to one double merely collide.
        double d =
            c.kind_at(row) == CellKind::Whole ? static_cast<double>(c.whole(row)) : c.number(row);
        // Not-a-numbers can carry different bits while same_cell holds them equal, so they are
        // reduced to one pattern before the bits are copied.
        if (std::isnan(d)) d = NAN;
        if (d == 0) d = 0; // -0.0 and 0.0 are equal
        std::memcpy(&h, &d, sizeof h);
        break;
    }
    }
    // Spreads the differences of neighbouring codes and dates over all the bits before the caller
    // combines cells with a plain multiply by 31.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
}

} // namespace

// Returns one byte per row, in table order: 1 when no other row has the same compared cells, 0 for
// every member of a group of twins, the first included. Rows holding A, B, A give 0, 1, 0.
std::vector<uint8_t> lines_without_twin(const FecTable& table) {
    std::vector<const Column*> compared;
    for (const Column& c : table.columns())
        if (!identification_column(c.name())) compared.push_back(&c);
    const size_t rows = table.rows();
    std::vector<uint64_t> hashes(rows, 0);
    // Walks column by column; the multiply makes the position of a column count, so the same
    // values swapped between two columns normally hash differently.
    for (const Column* c : compared)
        for (size_t row = 0; row < rows; ++row) hashes[row] = hashes[row] * 31 + cell_hash(*c, row);
    std::vector<uint32_t> order(rows);
    for (size_t i = 0; i < rows; ++i) order[i] = static_cast<uint32_t>(i);
    // Sorting row numbers by hash brings possible twins side by side, so rows are compared only
    // within a run of equal hashes. The row number breaks ties and makes the order fully
    // determined.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return hashes[a] != hashes[b] ? hashes[a] < hashes[b] : a < b;
    });
    std::vector<uint8_t> alone(rows, 1);
    auto same_line = [&](size_t a, size_t b) {
        for (const Column* c : compared)
            if (!same_cell(*c, a, b)) return false;
        return true;
    };
    for (size_t i = 0; i < rows;) {
        size_t j = i;
        while (j < rows && hashes[order[j]] == hashes[order[i]]) ++j;
        // Equal hashes are only a hint, so each pair in the run is checked cell by cell. Both rows
        // of a matching pair are cleared, which covers groups of three or more.
        for (size_t a = i; a < j; ++a)
            for (size_t b = a + 1; b < j; ++b)
                if (same_line(order[a], order[b])) alone[order[a]] = alone[order[b]] = 0;
        i = j;
    }
    return alone;
}

// ---- Release ----------------------------------------------------------------------------------

size_t fec_liberer(FecTable& table, std::string_view siren, std::string_view period) {
    // Returns the number of rows removed. Without either column nothing can match and the table is
    // left as it is; rows whose SIREN or period is missing or not a text are kept.
    const Column* s = table.find("SIREN_FEC");
    const Column* p = table.find("AAAAMM_FEC");
    if (!s || !p) return 0;
    const size_t rows = table.rows();
    std::vector<uint8_t> keep(rows, 1);
    size_t removed = 0;
    for (size_t row = 0; row < rows; ++row) {
        Cell a = s->cell(row), b = p->cell(row);
        if (a.kind == CellKind::String && b.kind == CellKind::String && a.text == siren &&
            b.text == period) {
            keep[row] = 0;
            ++removed;
        }
    }
    // The table is rebuilt only when a row really goes, so a call that matches nothing costs one
    // scan.
    if (removed) table.keep_rows(keep);
    return removed;
}

// ---- Multi-FEC files --------------------------------------------------------------------------

namespace {

// Decides both how a field is read and where it is stored: Amount, Date and Prefix get a typed
// column, the two text kinds a dictionary build.
enum class Conversion { Text, Amount, Date, Prefix, TextOrEmpty };

// Names are compared after multifec_names has turned them into UTF-8 and made them unique, so a
// second "Débit", renamed "Débit.1", is plain text. "Cpte1" to "Cpte6" are prefixes; "Cpte7" or
// "Cpte10" are not.
Conversion conversion_of(std::string_view name) {
    if (name == "Débit" || name == "Crédit" || name == "Solde") return Conversion::Amount;
    if (name == "EcritureDateComptable" || name == "PièceDate" || name == "ValidDate" ||
        name == "DateLet")
        return Conversion::Date;
    if (name.size() == 5 && name.substr(0, 4) == "Cpte" && name[4] >= '1' && name[4] <= '6')
        return Conversion::Prefix;
    if (name == "CodeEntité" || name == "Version" || name == "Secteur" || name == "Périmètre" ||
        name == "TypeJournal")
        return Conversion::TextOrEmpty;
    return Conversion::Text;
}

// These are the names for which conversion_of gives something other than Text; a new special case
// there belongs here too if files must carry it. SIREN_FEC and AAAAMM_FEC are not required, and a
// table without them yields an empty list and releases nothing.
constexpr std::string_view required_multifec_columns[] = {
    "Débit",     "Crédit",     "Solde",   "EcritureDateComptable",
    "PièceDate", "ValidDate",  "DateLet", "Cpte6",
    "Cpte5",     "Cpte4",      "Cpte3",   "Cpte2",
    "Cpte1",     "CodeEntité", "Version", "Secteur",
    "Périmètre", "TypeJournal"};

// Day and month of one or two digits, year of four, separated by "/".
std::optional<int32_t> read_day_month_year(std::string_view s) {
    size_t a = s.find('/');
    // When the first slash is absent, b takes the same npos, so one test covers both. A third
    // slash ends up in the year part and is refused by its length.
    size_t b = a == std::string_view::npos ? a : s.find('/', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view part, size_t min, size_t max) -> std::optional<unsigned> {
        if (part.size() < min || part.size() > max) return std::nullopt;
        unsigned v = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        return v;
    };
    auto d = number(s.substr(0, a), 1, 2);
    auto m = number(s.substr(a + 1, b - a - 1), 1, 2);
    auto y = number(s.substr(b + 1), 4, 4);
    if (!d || !m || !y) return std::nullopt;
    // The length limits above guarantee exactly eight digits plus the terminator: "5/3/2024"
    // becomes "20240305", which read_yyyymmdd then judges as a date.
    char compact[9];
    std::snprintf(compact, sizeof compact, "%04u%02u%02u", *y, *m, *d);
    return read_yyyymmdd(std::string_view(compact, 8));
}

std::optional<int64_t> read_whole(std::string_view s) {
    int64_t v = 0;
    const char* b = s.data();
    // std::from_chars takes a minus sign but no plus sign, so a leading "+" is stepped over.
    if (!s.empty() && s[0] == '+') ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    // The whole field must be consumed: "12a" is refused, as are an empty field and a value beyond
    // 64 bits.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

namespace {

// The header's names, made unique: two columns of one name would be one in the table. The next
// suffix to try is kept per name, so that a header of thousands of equal names stays linear.
std::vector<std::string> multifec_names(const std::vector<std::string_view>& fields, bool utf8) {
    std::vector<std::string> names;
    names.reserve(fields.size());
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, size_t> next_suffix;
    for (std::string_view f : fields) {
        std::string name = utf8 ? std::string(f) : latin1_to_utf8(f);
        std::string unique = name;
        if (taken.count(unique)) {
            // Headers "A", "A", "A" become "A", "A.1", "A.2". The loop also steps over a suffixed
            // name that the header already used earlier, so the result stays unique.
            size_t& k = next_suffix.try_emplace(name, 1).first->second;
            do unique = name + "." + std::to_string(k++);
            while (taken.count(unique));
        }
        taken.insert(unique);
        names.push_back(std::move(unique));
    }
    return names;
}

// The columns while the file is read: texts as dictionary codes, the converted ones typed.
struct MultiFecColumns {
    std::vector<std::string> names;
    std::vector<Conversion> conv;
    std::vector<TextBuild> texts;
    std::vector<Column> typed;
    std::vector<size_t> typed_index; // SIZE_MAX for a text column
    std::string amount;              // scratch for the decimal comma
    bool utf8 = false;               // the file's texts are UTF-8, not ISO-8859-1
};

MultiFecColumns plan_multifec_columns(std::vector<std::string> names) {
    MultiFecColumns c;
    const size_t width = names.size();
    c.texts.resize(width);
    c.typed_index.assign(width, SIZE_MAX);
    for (size_t k = 0; k < width; ++k) {
        c.conv.push_back(conversion_of(names[k]));
        const Conversion v = c.conv[k];
        // Text columns keep SIZE_MAX, the mark by which assemble_multifec_table picks the source
        // of each column.
        if (v != Conversion::Amount && v != Conversion::Date && v != Conversion::Prefix) continue;
        c.typed_index[k] = c.typed.size();
        c.typed.emplace_back(names[k], v == Conversion::Amount ? CellKind::Number
                                       : v == Conversion::Date ? CellKind::Date
                                                               : CellKind::Whole);
    }
    c.names = std::move(names);
    return c;
}

// One field into its column; false when a prefix column holds something else than a number.
bool push_multifec_cell(MultiFecColumns& c, size_t k, std::string_view f) {
    switch (c.conv[k]) {
    case Conversion::Text:
        c.texts[k].push(f);
        return true;
    case Conversion::TextOrEmpty:
        c.texts[k].push_text(f);
        return true;
    case Conversion::Amount: {
        // "12,5" is read as 12.5. An amount that cannot be read becomes a missing cell and does
        // not stop the load, unlike a bad prefix; the scratch string is reused to spare an
        // allocation per field.
        c.amount.assign(f);
        std::replace(c.amount.begin(), c.amount.end(), ',', '.');
        auto d = read_amount(c.amount);
        // Infinite amounts are written out as such by the exports.
        if (!d && (c.amount == "inf" || c.amount == "-inf"))
            d = c.amount[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        Column& col = c.typed[c.typed_index[k]];
        d ? col.push_number(*d) : col.push_missing();
        return true;
    }
    case Conversion::Date: {
        auto d = read_day_month_year(f);
        Column& col = c.typed[c.typed_index[k]];
        d ? col.push_date(*d) : col.push_missing();
        return true;
    }
    case Conversion::Prefix: {
        Column& col = c.typed[c.typed_index[k]];
        if (f.empty()) {
            col.push_missing();
            return true;
        }
        auto v = read_whole(f);
        if (v) col.push_whole(*v);
        return v.has_value();
    }
    }
    return true;
}

// Moves the typed columns out, so the argument is spent afterwards. The row count comes from the
// last column visited, which is right only because each accepted line added one cell to every
// column. Columns keep the order of the header.
FecTable assemble_multifec_table(MultiFecColumns& c) {
    FecTable table;
    size_t rows = 0;
    for (size_t k = 0; k < c.names.size(); ++k) {
        if (c.typed_index[k] != SIZE_MAX) {
            rows = c.typed[c.typed_index[k]].size();
            table.add_column(std::move(c.typed[c.typed_index[k]]));
        } else {
            rows = c.texts[k].size();
            table.add_column(c.utf8 ? utf8_text_column(c.names[k], c.texts[k])
                                    : latin1_text_column(c.names[k], c.texts[k]));
        }
    }
    table.set_rows(rows);
    table.shrink();
    return table;
}

// The lines after the header; the reading error or the refusal is set on failure.
bool read_multifec_lines(DelimitedReader& reader, MultiFecColumns& c,
                         const std::filesystem::path& path, MultiFecRead& out) {
    const size_t width = c.names.size();
    std::vector<std::string_view> fields;
    while (reader.next(fields)) {
        // Too many fields is an error because the extra ones have no column; too few is accepted,
        // and the absent ones are read as empty. With 20 columns and a line of 18 fields, the last
        // two cells get the empty field.
        if (fields.size() > width) {
            out.error =
                "ligne " + std::to_string(reader.line()) + " : " + std::to_string(fields.size()) +
                " champs alors que la ligne d'en-tête n'en compte que " + std::to_string(width);
            return false;
        }
        for (size_t k = 0; k < width; ++k) {
            std::string_view f = k < fields.size() ? fields[k] : std::string_view();
            if (push_multifec_cell(c, k, f)) continue;
            out.refusal = "Erreur : MULTIFEC_CHARGER : " + path.string() + ", ligne " +
                          std::to_string(reader.line()) + ", colonne " + c.names[k] + " : « " +
                          (c.utf8 ? std::string(f) : latin1_to_utf8(f)) +
                          " » n'est pas un nombre entier.";
            return false;
        }
    }
    // An unclosed quote also ends the loop, so it has to be told apart from a normal end of file
    // here, or the load would pass with its end lost.
    if (reader.unclosed_quote()) {
        out.error = "ligne " + std::to_string(reader.line()) +
                    " : un champ ouvert par un guillemet n'est jamais refermé";
        return false;
    }
    return true;
}

} // namespace

namespace {

MultiFecRead read_mapped_multifec(const MappedFile& mapped, const std::filesystem::path& path) {
    MultiFecRead out;
    // The exports write ISO-8859-1, but the lines without a twin are written in UTF-8: bytes that
    // are valid UTF-8 and not all ASCII are read as UTF-8, anything else as ISO-8859-1.
    const bool utf8 = !is_ascii(mapped.bytes()) && valid_utf8(mapped.bytes());
    DelimitedReader reader(mapped.bytes(), ';');
    std::vector<std::string_view> fields;
    if (!reader.next(fields)) {
        out.error = reader.unclosed_quote() ? "guillemet jamais refermé dans la ligne d'en-tête"
                                            : "le fichier est vide";
        return out;
    }
    std::vector<std::string> names = multifec_names(fields, utf8);
    // Checked before any line is read, so an unsuitable file is refused on its header alone,
    // naming the first absent column in the order of the list.
    for (std::string_view need : required_multifec_columns)
        if (std::find(names.begin(), names.end(), need) == names.end()) {
            out.refusal = "Erreur : MULTIFEC_CHARGER : la colonne " + std::string(need) +
                          " manque dans le fichier " + path.string() + ".";
            return out;
        }
    // The table is assigned only once fully assembled, so when memory or the dictionary gives out
    // the result carries an error and no partial table.
    try {
        MultiFecColumns columns = plan_multifec_columns(std::move(names));
        // Has to be set before the lines are read: the refusal message and the text columns both
        // choose their decoding by it.
        columns.utf8 = utf8;
        // A file already seen to have changed is not worth assembling; the caller repeats the test
        // and writes the message.
        if (read_multifec_lines(reader, columns, path, out) && !mapped.changed())
            out.table = assemble_multifec_table(columns);
    } catch (const std::bad_alloc&) {
        out.error = "mémoire insuffisante";
    } catch (const std::length_error&) {
        out.error = "trop de textes différents";
    }
    return out;
}

} // namespace

MultiFecRead read_multifec_file(const std::filesystem::path& path) {
    // Declared here so that the mapping outlives the whole read, and so that the file can be
    // checked once more after it.
    MappedFile mapped;
    MultiFecRead out;
    if (!mapped.open(path, out.error)) return out;
    out = read_mapped_multifec(mapped, path);
    // Whatever was read from a file that changed meanwhile is thrown away, its refusal too.
    if (mapped.changed()) {
        out = MultiFecRead();
        out.error = path.string() + " : " + file_changed_while_reading;
    }
    return out;
}

// ---- Memory and the list of loaded FEC ------------------------------------------------------

std::pair<double, double> mesure_memoire(const FecState& fec) {
    double available = 0;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kib = 0;
    std::string unit;
    // Each turn takes a key, a number and a unit, and stops at the first line that does not fit.
    // If the file cannot be opened or the key is not reached, the available figure stays 0.
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") {
            available = static_cast<double>(kib) * 1024.0;
            break;
        }
    double held = fec.multifec ? static_cast<double>(fec.multifec->memory_bytes()) : 0.0;
    // The two figures have different units: available memory in GiB, the table's size in MiB.
    // 8388608 KiB available gives 8, and a table of 52428800 bytes gives 50.
    return {available / 1073741824.0, held / 1048576.0};
}

std::string format_fec_total(double total) {
    // Amounts near the limit of a double add up past it: say so rather than print "inf".
    if (!std::isfinite(total)) return "hors limites";
    // The largest double has 309 digits before the point.
    char buf[400];
    // The absolute value keeps the sign out of the digit grouping. The buffer has room for any
    // finite double with two decimals, so the conversion cannot run out of space.
    const auto written =
        std::to_chars(buf, buf + sizeof buf, std::fabs(total), std::chars_format::fixed, 2);
    std::string digits(buf, written.ptr);
    size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A space goes in wherever the digits left are a multiple of three: "1234567" has 6 left
        // at index 1 and 3 left at index 4, giving "1 234 567".
        if (i && (whole.size() - i) % 3 == 0) grouped.push_back(' ');
        grouped.push_back(whole[i]);
    }
    // The sign is decided on the rounded text, so -0.001 prints as "0.00" and not "-0.00".
    const bool negative = total < 0 && digits != "0.00";
    return (negative ? "-" : "") + grouped + digits.substr(point);
}

std::vector<FecListEntry> liste_FEC(const FecTable& table) {
    std::vector<FecListEntry> entries;
    const Column* s = table.find("SIREN_FEC");
    const Column* p = table.find("AAAAMM_FEC");
    const Column* v = table.find("Version");
    const Column* solde = table.find("Solde");
    // Solde is optional here: without it the entries are still listed, but no line is counted and
    // no total is added up.
    if (!s || !p || !v) return entries;
    std::map<std::tuple<std::string, std::string, std::string>, size_t> index;
    for (size_t row = 0; row < table.rows(); ++row) {
        Cell a = s->cell(row), b = p->cell(row), c = v->cell(row);
        if (a.kind != CellKind::String || b.kind != CellKind::String || c.kind != CellKind::String)
            continue;
        auto key = std::make_tuple(std::string(a.text), std::string(b.text), std::string(c.text));
        // The map gives the position of an entry in the vector, not a pointer, since push_back may
        // move the entries. For the same reason the reference below is taken after the insertion.
        // Positions hold until the sort, after which the map is no longer used.
        auto [it, fresh] = index.try_emplace(key, entries.size());
        if (fresh) {
            FecListEntry e;
            std::tie(e.siren, e.period, e.version) = key;
            entries.push_back(std::move(e));
        }
        FecListEntry& e = entries[it->second];
        if (solde && !solde->is_missing(row)) {
            Cell x = solde->cell(row);
            if (x.kind == CellKind::Number || x.kind == CellKind::Whole) {
                // Only rows with a numeric Solde are counted, so the line count can be lower than
                // the rows of that FEC.
                ++e.lines;
                // The balance is subtracted, so the total has the opposite sign of the summed
                // column: Solde values 100 and -30 bring it down by 70.
                e.total -= x.kind == CellKind::Number ? x.number : static_cast<double>(x.whole);
            }
        }
    }
    std::sort(entries.begin(), entries.end(), [](const FecListEntry& a, const FecListEntry& b) {
        return std::tie(a.siren, a.period, a.version) < std::tie(b.siren, b.period, b.version);
    });
    // Labels come last because they need the final count and total.
    for (FecListEntry& e : entries)
        e.label = e.siren + " | " + e.period + " | " + e.version +
                  " (Nb lignes: " + std::to_string(e.lines) +
                  ", Solde FEC: " + format_fec_total(e.total) + ")";
    return entries;
}

} // namespace orv
