#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Renumbering the entries of a FEC file: the lines sorted by date and journal, a new entry each
// time the running balance of the whole file comes back to zero. Works on the file alone, never
// on the loaded entries.

namespace orv {

// A FEC file as read for the renumbering: the bytes as UTF-8 (a file that is not valid UTF-8 is
// read as Windows-1252), the header's names, and each record's fields in file order.
struct RenumFile {
    std::string text; // UTF-8; the fields point into it or into `unescaped`
    std::deque<std::string> unescaped;
    char separator = '\t';
    std::vector<std::string_view> header;
    // Most records are plain: their bytes are their fields joined by the separator, none quoted
    // nor needing quotes when written. Such a record keeps only where it starts in `text` and
    // where each of its fields ends (from that start) in `ends`, so that it can be copied whole;
    // any other record keeps its fields in `fields`. `first[r]` indexes the one or the other.
    std::vector<std::string_view> fields;
    std::vector<uint16_t> ends;
    std::vector<uint64_t> start; // for a plain record; 0 otherwise
    std::vector<uint32_t> first, count, line;
    std::vector<uint8_t> plain;
    size_t records() const { return first.size(); }
    std::string_view field(size_t r, size_t column) const {
        if (column >= count[r]) return {};
        if (!plain[r]) return fields[first[r] + column];
        const uint16_t* e = ends.data() + first[r];
        const size_t b = column ? e[column - 1] + 1u : 0;
        return {text.data() + start[r] + b, e[column] - b};
    }
    // The bytes of a plain record, its fields and the separators between them.
    std::string_view bytes(size_t r) const {
        return {text.data() + start[r], ends[first[r] + count[r] - 1]};
    }
};

// Where the used columns are in the header.
struct RenumColumns {
    size_t ecriture_date, journal_code, debit, credit, ecriture_num;
};

// The working records, in sorted order: the record's index in the file and its figures.
struct RenumRecord {
    uint32_t record;
    double debit = 0, credit = 0, solde = 0, solde_progressif = 0;
    int64_t ecriture_num = 0;
};

// Every step says what went wrong in French, naming the file, the line and the value; the text
// goes after "Erreur : {name} : ".
struct RenumFailure {
    std::string reason;
};

// Where a record is, for the messages: " à la ligne {line} du fichier {name}".
std::string renum_place(size_t line, const std::string& name);

// Windows-1252 bytes as UTF-8 (the five bytes the code page leaves unassigned map to the control
// characters of the same number, as ISO-8859-1 reads them).
std::string cp1252_to_utf8(std::string_view bytes);
// The decoded text of a FEC: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
std::string decode_fec_text(std::string_view bytes);

// Reads the records from bytes already decoded; `name` is the file named in the messages.
bool parse_renum_file(std::string text, char separator, const std::string& name, RenumFile& out,
                      RenumFailure& failure);
bool find_renum_columns(const RenumFile& f, const std::string& name, RenumColumns& cols,
                        RenumFailure& failure);

// Python's float() of the amount once its commas are points: blanks around, a sign, an exponent.
bool read_renum_amount(std::string_view text, double& value);
// Rounded to two decimals, halves to even, from the double's exact value.
double round_half_even_2(double x);

// The steps, under the names the product documents give them.
bool RENUM_FEC_trier_fichier(const std::filesystem::path& path, RenumFile& file, RenumColumns& cols,
                             std::vector<RenumRecord>& sorted, RenumFailure& failure);
bool RENUM_FEC_convertir_champs_en_float(const RenumFile& file, const RenumColumns& cols,
                                         std::vector<RenumRecord>& records, const std::string& name,
                                         RenumFailure& failure);
void RENUM_FEC_calculer_solde_progressif(std::vector<RenumRecord>& records);
void RENUM_FEC_modifier_champs_ecriturenum(std::vector<RenumRecord>& records, int64_t first);
bool RENUM_FEC_enregistrer_nouveau_fichier(const std::filesystem::path& out, const RenumFile& file,
                                           const RenumColumns& cols,
                                           const std::vector<RenumRecord>& records,
                                           RenumFailure& failure);

// Output path: the exports folder of `root`, "NouveauEcrNum_" and the text after the last "/".
std::filesystem::path renum_output_path(const std::filesystem::path& root, std::string_view path);

// The whole renumbering of the file at `path` (as given: relative to `root` unless absolute).
// True when the output was written; `failure` says why otherwise, and no output is left.
bool RENUM_FEC_ouvrir_fichier(const std::filesystem::path& root, const std::string& path,
                              RenumFailure& failure);

} // namespace orv
