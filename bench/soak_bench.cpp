// A long session: 100 000 requests mixing the families that need no network (texts, logic,
// arithmetic, loops, constants and registers, expression files, text files, FEC load, SQL and
// exports, SIREN keys, ownership interests). The resident memory is read once the first round
// has loaded its data and again at the end: it must not grow with the number of requests.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "session/operations.h"
#include "support/scripted_frontend.h"

namespace {

// The resident set in KiB, from /proc.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

void write(const std::filesystem::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
}

// Keeps the last line only, so that the frontend itself does not grow.
struct QuietFrontend : orv::ScriptedFrontend {
    void show_result(const orv::DisplayUpdate& update) override {
        line = update.line;
        kind = update.kind;
    }
    void show_message(orv::MessageKind, const orv::Text&, const orv::Text&) override {}
    std::optional<orv::Text> ask_text(const orv::Text&, const orv::Text&,
                                      const orv::Text&) override {
        return orv::Text(U"42");
    }
};

const std::vector<std::u32string> requests = {
    U"1+2*3-4/5",
    U"2^100\\7",
    U"ARRONDI[1/3;4]+RC[2]",
    U"NBCAR[REPCAR[\"ab\";50]]:GAUCHE[\"bonjour\";3]:DROITE[\"bonjour\";2]",
    U"CAR[49]:ASC[\"A\"]:ABS[-5]",
    U"SI[ET[1;OU[0;1]];\"oui\";\"non\"]:OUX[1;0]",
    U"BOUCLE_COMPTEUR[I;1;20;1;I*I]",
    U"Marge[100;25]+TauxTVA",
    U"RM1+RM2",
    U"5:DRC[x]:x+1",
    U"ENTVAR[\"valeur\";y]:y*2",
    U"VERIF_CLEF_SIREN[\"732829320\"]:VERIF_CLEF_SIRET[\"73282932000074\"]",
    U"CALCUL_CLEF_SIRET[\"7328293200007\"]",
    U"CALC_POURCINT[\"portefeuille\";\"M\";\"interets\"]",
    U"FTXT_CREE[1;\"soak\"]:FTXT_ECRIT[1;\"ligne\"]:FTXT_FERME[1]",
    U"FTXT_OUVRE[2;\"soak\"]:FTXT_NBENREG[2]:FTXT_LIT[2]:FTXT_FERME[2]",
    U"EXP_LANCER[\"calcul.EXP\"]",
    U"RSP_FS[100000;0,05;200000;50000;150000;0,2;0,25]",
    U"FEC_SQL_EXPORT[\"SELECT CompteNum, SUM(Débit) FROM multifec GROUP BY CompteNum\";\"sql\"]",
    U"\"texte\"+\" et suite\"",
};

void BM_Soak(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orvane_soak_" + std::to_string(getpid()));
    fs::create_directories(root / "Exports");
    fs::create_directories(root / orv::Dossier_Expressions);
    orv::Session session(root);
    orv::ensure_data_folder(session.begin_operation());
    write(root / orv::constants_file(), "TauxTVA=20%\nMarge[p;m]=p*(1+m/100)\n");
    write(root / orv::memory_file(), "12\n30\n");
    write(root / "portefeuille.TXT", "Famille;M;0.3\nM;A;0.6\nA;B;0.5\nB;A;0.1\n");
    write(root / "calcul.EXP", "1+1:\"fait\"");
    // The project's shared sample FEC of 934 lines, beside the repository.
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "../shared/fixtures/fec/111111111FEC20221231.TXT",
                  root / "111111111FEC20221231.TXT", fs::copy_options::overwrite_existing);
    QuietFrontend frontend;
    const long total = state.range(0);
    long errors = 0, start_kib = 0, end_kib = 0;
    for (auto _ : state) {
        for (long n = 0; n < total; ++n) {
            // The FEC is loaded again now and then, released in between: the loaded data must
            // not pile up.
            if (n % 5000 == 0) {
                frontend.input = U"FEC_LIBERERTOUT[]:FEC_CHARGER[\"111111111FEC20221231.TXT\";1]";
            } else {
                frontend.input = requests[static_cast<size_t>(n) % requests.size()];
            }
            orv::bouton_evaluer(session, frontend);
            if (frontend.kind == orv::DisplayUpdate::Kind::Error) ++errors;
            if (n == 10000) start_kib = resident_kib();
        }
        end_kib = resident_kib();
    }
    state.counters["requests"] = static_cast<double>(total);
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["rss_start_KiB"] = static_cast<double>(start_kib);
    state.counters["rss_end_KiB"] = static_cast<double>(end_kib);
    fs::remove_all(root);
}
BENCHMARK(BM_Soak)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
