#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/unicode.h"
#include "fec/fec_store.h"
#include "fec/io/delimited.h"
#include "fec/load/loader_internals.h"
#include "fec/table/cell_reading.h"

// Reading back a multi-FEC file, as FEC_EXPORT wrote it or as a user kept it: its own reader
// beside the FEC's, since its columns are whatever its header names.

namespace orv {

namespace {

enum class Conversion { Text, Amount, Date, Prefix, TextOrEmpty };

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

constexpr std::string_view required_multifec_columns[] = {
    "Débit",     "Crédit",     "Solde",   "EcritureDateComptable",
    "PièceDate", "ValidDate",  "DateLet", "Cpte6",
    "Cpte5",     "Cpte4",      "Cpte3",   "Cpte2",
    "Cpte1",     "CodeEntité", "Version", "Secteur",
    "Périmètre", "TypeJournal"};

// Day and month of one or two digits, year of four, separated by "/".
std::optional<int32_t> read_day_month_year(std::string_view s) {
    size_t a = s.find('/');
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
    char compact[9];
    std::snprintf(compact, sizeof compact, "%04u%02u%02u", *y, *m, *d);
    return read_yyyymmdd(std::string_view(compact, 8));
}

std::optional<int64_t> read_whole(std::string_view s) {
    int64_t v = 0;
    const char* b = s.data();
    if (!s.empty() && s[0] == '+') ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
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
    for (std::string_view need : required_multifec_columns)
        if (std::find(names.begin(), names.end(), need) == names.end()) {
            out.refusal = "Erreur : MULTIFEC_CHARGER : la colonne " + std::string(need) +
                          " manque dans le fichier " + path.string() + ".";
            return out;
        }
    try {
        MultiFecColumns columns = plan_multifec_columns(std::move(names));
        columns.utf8 = utf8;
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

} // namespace orv
