// "Historique" opened on a journal of 10 000 requests: the journal read and parsed, the list
// built, the window shown and drawn (target: under 0.2 s). The parse alone is measured beside.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/workspace_paths.h"
#include "session/session.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "workspace/journal.h"
#include "workspace/journal_reader.h"

namespace {

// Shared by the journal's writer and by the checks of both benchmarks: each turn of the writing
// loop must therefore add exactly one entry.
constexpr int entries = 10000;

// QApplication keeps references to argc and argv, hence the statics. The platform is chosen before
// the constructor reads it: offscreen needs no display, and a value already set is kept.
QApplication& application() {
    static int argc = 1;
    static char name[] = "history_window_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A working directory holding a journal of `entries` requests of the usual kinds: sums, calls
// with texts, multi-line formulas, errors.
std::filesystem::path workspace_with_journal() {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / "orvane-history-bench";
    // The path is fixed, so what an earlier call left is erased first.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / orv::Dossier_Données_ORV);
    std::ofstream journal(root / orv::journal_file(), std::ios::binary);
    for (int k = 0; k < entries; ++k) {
        switch (k % 4) {
        case 0:
            journal << k << "*1,2+TVA = " << k * 1.2 << "\n";
            break;
        case 1:
            // " = " appears twice inside the formula, in the condition and in a text, before the
            // one that introduces the result.
            journal << "SI[NBCAR[\"client " << k << "\"] = 10;\"oui = " << k << "\";\"non\"] = "
                    << "\"non\"\n";
            break;
        case 2:
            // One entry over two lines: k = 6 gives "ARRONDI[6/3;2]:" then "DRC[x6] = 2,33". The
            // 10 000 entries thus fill 12 500 lines, and a count of lines would not match.
            journal << "ARRONDI[" << k << "/3;2]:\nDRC[x" << k << "] = " << k / 3 << ",33\n";
            break;
        default:
            journal << "1+ZZZ" << k << " = Erreur : variable inconnue : ZZZ" << k << ",\n";
            break;
        }
    }
    // Set before the caller builds its Session, and pointing into the fresh folder, where no such
    // file has been written.
    qputenv("ORVANE_CONFIG", (root / "orvane.toml").string().c_str());
    return root;
}

void history_window_opens(benchmark::State& state) {
    application();
    const std::filesystem::path root = workspace_with_journal();
    orv::Session session(root);
    orv::MainWindow window(session);
    window.show();
    // Handles the main window's own show events now, so that the first iteration does not pay for
    // them.
    QApplication::processEvents();
    for (auto _ : state) {
        window.open_history();
        // Laid out and drawn, as the person first sees it.
        QPixmap drawn = window.history_window()->grab();
        benchmark::DoNotOptimize(drawn);
        // The check, the closing and the deletion are kept out of the measured time.
        state.PauseTiming();
        if (window.history_window()->list()->model()->rowCount() != entries)
            state.SkipWithError("entrées manquantes");
        window.history_window()->close();
        // No event loop runs here, so pending deferred deletions are delivered by hand; otherwise
        // objects awaiting them would accumulate from one iteration to the next.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["entries"] = entries;
}
BENCHMARK(history_window_opens)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void journal_read(benchmark::State& state) {
    const std::filesystem::path root = workspace_with_journal();
    std::ifstream in(root / orv::journal_file(), std::ios::binary);
    // Read into memory once, outside the loop, so the disk has no part in the figure.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        auto read = orv::read_journal_entries(bytes);
        if (read.size() != entries) state.SkipWithError("entrées manquantes");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(journal_read)->Unit(benchmark::kMillisecond);

} // namespace
