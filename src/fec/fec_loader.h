#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/eval_state.h"
#include "engine/value.h"
#include "fec/fec_state.h"
#include "fec/fec_table.h"

// Loading a FEC into the entries table: name and header recognition, one pass over the mapped
// file, the journal types join, the derived columns, the two output files, then the append.

namespace orv {

inline constexpr int32_t kNoDate = INT32_MIN;

bool test_valdite_nom_FEC(std::u32string_view name);
// The separator as a text ("\t" or "|"), the text "E" when the file is not a readable FEC, or no
// value when the path names no ".txt" file.
Value recherche_separateur(const std::filesystem::path& path);

// A column of texts while the file is read: codes into a dictionary of the file's own bytes
// (ISO-8859-1); a missing cell is kMissingCode.
inline constexpr uint32_t kMissingCode = UINT32_MAX;
struct TextBuild {
    Dictionary dict;
    std::vector<uint32_t> codes;
    uint32_t last = kMissingCode;
    void push(std::string_view field) {
        if (field.empty()) {
            codes.push_back(kMissingCode);
            return;
        }
        // The lines of one entry repeat its journal, number, reference and label: comparing
        // with the line before is cheaper than a lookup.
        if (last == kMissingCode || dict.at(last) != field) last = dict.intern(field);
        codes.push_back(last);
    }
};

// The column of those texts in UTF-8, the codes kept; `build` is emptied.
Column latin1_text_column(std::string name, TextBuild& build);
// The same for texts read as UTF-8 already.
Column utf8_text_column(std::string name, TextBuild& build);

// The FEC's columns as read, before the derived ones.
struct RawFec {
    TextBuild journal_code, journal_lib, ecriture_num, compte_num, compte_lib, comp_aux_num,
        comp_aux_lib, piece_ref, ecriture_lib, ecriture_let, code_etabt;
    bool has_code_etabt = false;
    std::vector<int32_t> ecriture_date, piece_date, valid_date, date_let; // kNoDate when missing
    std::vector<double> debit, credit;                                    // NaN when missing
    std::vector<std::array<int64_t, 6>> prefixes; // Cpte6..Cpte1 of each CompteNum code
    // After the journal types join: a code of `types` (UTF-8) per line, or kMissingCode.
    Dictionary types;
    std::vector<uint32_t> type_codes;
    size_t rows() const { return journal_code.codes.size(); }
};

struct FecIdentity {
    std::string siren;     // first nine characters of the file name
    std::string period;    // characters 13 to 18
    std::string version;   // UTF-8, quotes at both ends removed
    std::string file_name; // UTF-8
};

// Steps of the derivation, one line at a time, for the functions that name them.
double calcul_champ_mttva(std::string_view compte_num, double solde);
double calcul_champ_basetva(std::string_view compte_num, double solde);
bool calcul_datecptasupvalid(int32_t ecriture_date, int32_t valid_date);
bool calcul_datepiecesupcpta(int32_t piece_date, int32_t ecriture_date);
bool calcul_comptatardive(int32_t ecriture_date, int32_t valid_date);
// Exactly eight digits YYYYMMDD forming a real date; nothing otherwise.
std::optional<int32_t> read_yyyymmdd(std::string_view s);
// A day count as a text date DD/MM/YYYY.
std::string text_date(int32_t days);
// A decimal amount with a comma or a point; nothing for anything else.
std::optional<double> read_amount(std::string_view s);
// A prefix of an account number read as a whole number (surrounding blanks allowed).
std::optional<int64_t> read_whole_prefix(std::string_view s);

// The line layout, with every derived column (fec_derive.cpp). Consumes `raw`.
FecTable derive_fec_lines(RawFec& raw, const FecIdentity& id);

// A cell the load could not take as written: a line cut short, an amount or a date that does not
// read. The load keeps its rules (the cell is missing); the list goes to a file for the auditor.
struct FecAnomaly {
    size_t line = 0;
    std::string column;
    std::string read; // UTF-8; empty for a cell the line stops before
    std::string kept; // what the table holds instead
};
struct FecAnomalies {
    std::vector<FecAnomaly> listed; // the first kMaxListed
    size_t count = 0;
    static constexpr size_t kMaxListed = 100000;
    void add(FecAnomaly a) {
        if (++count <= kMaxListed) listed.push_back(std::move(a));
    }
};
// Exports/FEC ORV {name} with " anomalies.txt" for its extension.
std::filesystem::path anomalies_file_path(const std::string& fec_name);
// "1 anomalie", "2 anomalies": the count as the success message gives it.
std::string anomaly_count_words(size_t count);
// The list as written to that file (UTF-8, ";" separated, one line per cell).
std::string anomalies_text(const FecAnomalies& anomalies);

// Reading and deriving, without any output: the lines, or the refusal's message.
struct PreparedFec {
    FecAnomalies anomalies;
    FecTable lines;
    char separator = '\t';
    FecIdentity id;
};
struct PrepareOutcome {
    std::optional<PreparedFec> fec;
    Text error;
};
// With `progress`, the steps are reported and the person may stop the load between them.
PrepareOutcome prepare_fec(const Workspace& ws, const Text& path, const Value& version,
                           const std::filesystem::path& journal_types,
                           Progress* progress = nullptr);

// Loads the FEC at `path` into the session's table; on success the Info message is shown.
CallResult fec_charger(FecState& state, Context& ctx, const Text& path, const Value& version);

} // namespace orv
