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
#include "fec/io/separator.h"
#include "fec/table/cell_reading.h"

// Loading a FEC into the entries table: name and header recognition, one pass over the mapped
// file, the journal types join, the derived columns, the two output files, then the append.

namespace orv {

bool test_valdite_nom_FEC(std::u32string_view name);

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

// A cell the load could not take as written: a line cut short, an amount or a date that does not
// read. The load keeps its rules (the cell is missing); the list goes to a file for the auditor.
struct FecAnomaly {
    size_t line = 0;
    std::string column;
    std::string read; // UTF-8; empty for a cell the line stops before
    std::string kept; // what the table holds instead
};
struct FecAnomalies {
    std::vector<FecAnomaly> listed; // the first max_listed
    size_t count = 0;
    static constexpr size_t max_listed = 100000;
    void add(FecAnomaly a) {
        if (++count <= max_listed) listed.push_back(std::move(a));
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
