// Every write of the user's files, failed at each of its writes, renames and disk flushes in
// turn: the earlier file must stay whole (the new one or the old one, never a mix, never a
// leftover temporary file), and the user must be told why in French.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "base/mapping_guard.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "fec/fec_store.h"
#include "mail/support_report.h"
#include "session/operations.h"
#include "session/problem_report.h"
#include "session/session.h"
#include "support/scripted_frontend.h"
#include "support/test_support.h"
#include "workspace/expression_files.h"
#include "workspace/journal.h"

using namespace orv;

namespace {

const std::string fec_file_name = "123456789FEC20231231.txt";

std::string fec_file(const std::string& amount) {
    return "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib\tCompAuxNum\t"
           "CompAuxLib\tPieceRef\tPieceDate\tEcritureLib\tDebit\tCredit\tEcritureLet\tDateLet\t"
           "ValidDate\r\n"
           "VE\tVentes\t1\t20230105\t607000\tAchats\t\t\tP1\t\tLibell\xE9\t" +
           amount +
           "\t0,00\t\t\t20231231\r\n"
           "VE\tVentes\t1\t20230105\t401000\tFournisseur\t\t\tP1\t\tLibell\xE9\t0,00\t" +
           amount + "\t\t\t20231231\r\n";
}

struct Action {
    const char* name;
    std::function<void()> prepare;    // the earlier state, files included
    std::function<std::string()> act; // what the user is shown
    std::vector<std::filesystem::path> files;
};

struct FileFaultsTest : TempDirTest {
    std::unique_ptr<Session> session;
    ScriptedFrontend frontend;

    void SetUp() override {
        TempDirTest::SetUp();
        clear_file_faults();
    }
    void TearDown() override {
        clear_file_faults();
        TempDirTest::TearDown();
    }

    // A fresh session on a fresh working directory.
    void restart() {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            std::filesystem::remove_all(entry.path());
        session = std::make_unique<Session>();
        session->root = dir;
        ensure_data_folder(session->begin_operation());
        std::filesystem::create_directory(dir / "Exports");
        std::filesystem::create_directory(dir / "Expressions");
        frontend = ScriptedFrontend();
    }

    std::string evaluate(const std::string& text) {
        frontend.input = from_utf8(text);
        bouton_evaluer(*session, frontend);
        return to_utf8(frontend.line);
    }

    std::string shown() const {
        std::string all = to_utf8(frontend.line);
        for (const auto& m : frontend.messages) all += "\n" + to_utf8(m.text);
        return all;
    }

    std::map<std::filesystem::path, std::optional<std::string>>
    snapshot(const std::vector<std::filesystem::path>& files) {
        std::map<std::filesystem::path, std::optional<std::string>> s;
        for (const auto& f : files)
            s[f] =
                std::filesystem::exists(dir / f) ? std::optional(read_file(dir / f)) : std::nullopt;
        return s;
    }

    // Temporary files left behind by a failed write.
    std::vector<std::string> leftovers() {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.find(".tmp") != std::string::npos) found.push_back(e.path().string());
        }
        return found;
    }

    void walk(const Action& a) {
        restart();
        a.prepare();
        const auto before = snapshot(a.files);
        clear_file_faults();
        const std::string clean = a.act();
        const auto after = snapshot(a.files);
        const int steps[] = {file_steps_seen(FileStep::write), file_steps_seen(FileStep::rename),
                             file_steps_seen(FileStep::fsync)};
        EXPECT_GT(steps[0] + steps[1] + steps[2], 0) << a.name << ": nothing written";
        for (FileStep step : {FileStep::write, FileStep::rename, FileStep::fsync})
            for (int n = 1; n <= steps[static_cast<int>(step)]; ++n) {
                const std::string where = std::string(a.name) + ", step " +
                                          std::to_string(static_cast<int>(step)) + " #" +
                                          std::to_string(n);
                restart();
                a.prepare();
                clear_file_faults();
                inject_file_fault(step, n, ENOSPC);
                const std::string message = a.act();
                clear_file_faults();
                EXPECT_NE(message.find("plus de place sur le disque"), std::string::npos)
                    << where << ": " << message;
                EXPECT_EQ(message.find("No space"), std::string::npos) << where;
                EXPECT_EQ(leftovers(), std::vector<std::string>()) << where;
                for (const auto& [file, now] : snapshot(a.files)) {
                    // The state file may also hold a third state, as whole: the expression
                    // still marked modified when its own file could not be saved.
                    const bool whole =
                        now == before.at(file) || now == after.at(file) ||
                        (file == expression_state_file() && now && nlohmann::json::accept(*now)) ||
                        (file.extension() == ".xlsx" && now && now->size() > 22 &&
                         now->substr(0, 2) == "PK" && now->find("PK\x05\x06") != std::string::npos);
                    EXPECT_TRUE(whole) << where << ": " << file << " is neither the earlier "
                                       << "nor the new file";
                }
            }
        (void)clean;
    }
};

TEST_F(FileFaultsTest, RegistersKeepTheirFileWhole) {
    walk({"mémoire",
          [&] {
              write_file(dir / memory_file(), "1\n2\n");
              evaluate("40+2");
              frontend.messages.clear();
          },
          [&] {
              save_to_memory(*session, frontend, 3);
              return shown();
          },
          {memory_file()}});
    walk({"effacer les mémoires",
          [&] { write_file(dir / memory_file(), "1\n2\n"); },
          [&] {
              clear_memory(*session, frontend);
              return shown();
          },
          {memory_file()}});
}

TEST_F(FileFaultsTest, ExpressionFilesStateAndJournal) {
    const std::vector<std::filesystem::path> files = {"Expressions/Budget.EXP",
                                                      current_expression_file(),
                                                      expression_state_file(), journal_file()};
    walk({"évaluation",
          [&] {
              write_file(dir / current_expression_file(), "1+2");
              write_file(dir / journal_file(), "ancien journal\n");
          },
          [&] {
              evaluate("2+3");
              return shown();
          },
          files});
    walk({"sauver l'expression",
          [&] {
              write_file(dir / "Expressions/Budget.EXP", "1");
              write_file(dir / current_expression_file(), "1");
              session->workspace.fichier_expression_en_cours =
                  path_text(dir / "Expressions/Budget.EXP");
              session->workspace.expression_modifiee = true;
          },
          [&] {
              frontend.input = U"7*6";
              sauver_exp(*session, frontend);
              return shown();
          },
          files});
    walk({"état de l'expression", [&] { write_file(dir / expression_state_file(), "{}"); },
          [&] {
              frontend.input = U"1";
              expression_typed(*session, frontend);
              return shown();
          },
          files});
    // A batch: the current expression renamed at once, its flush to disk gathered to the end.
    walk({"évaluation d'un lot",
          [&] {
              write_file(dir / current_expression_file(), "1+2");
              write_file(dir / journal_file(), "ancien journal\n");
          },
          [&] {
              group_flushes(std::chrono::hours(1));
              evaluate("2+3");
              auto failure = flush_grouped_writes();
              group_flushes(std::chrono::milliseconds(0));
              return shown() + (failure ? "\n" + to_utf8(*failure) : std::string());
          },
          files});
    walk({"effacer le journal", [&] { write_file(dir / journal_file(), "ancien journal\n"); },
          [&] {
              auto failure = clear_log(*session);
              return failure ? to_utf8(*failure) : std::string();
          },
          files});
}

TEST_F(FileFaultsTest, FecLoadAndExports) {
    const std::vector<std::filesystem::path> files = {"Exports/FEC ORV " + fec_file_name,
                                                      "Exports/FEC ORV 123456789FEC20231231.xlsx",
                                                      "Exports/tout.TXT", "Exports/nc.TXT"};
    auto loaded = [&](const std::string& amount) {
        write_file(dir / fec_file_name, fec_file(amount));
        evaluate("FEC_CHARGER[\"" + fec_file_name + "\";\"v1\"]");
        ASSERT_NE(shown().find("succès"), std::string::npos) << shown();
    };
    walk({"chargement",
          [&] {
              loaded("100,00");
              write_file(dir / fec_file_name, fec_file("250,00"));
              frontend.messages.clear();
          },
          [&] {
              evaluate("FEC_CHARGER[\"" + fec_file_name + "\";\"v2\"]");
              return shown();
          },
          files});
    walk({"export",
          [&] {
              loaded("100,00");
              write_file(dir / "Exports/tout.TXT", "ancien export");
          },
          [&] {
              evaluate("FEC_EXPORT[\"tout\"]");
              return shown();
          },
          files});
    walk({"lignes non communes",
          [&] {
              loaded("100,00");
              write_file(dir / fec_file_name, fec_file("250,00"));
              evaluate("FEC_CHARGER[\"" + fec_file_name + "\";\"v2\"]");
              write_file(dir / "Exports/nc.TXT", "ancien export");
          },
          [&] {
              evaluate("FEC_EXPORT_LIGNES_NON_COMMUNES[\"nc\"]");
              return shown();
          },
          files});
}

TEST_F(FileFaultsTest, FecCheckOutputs) {
    const std::vector<std::filesystem::path> files = {
        "Exports/FEC ORV 123456789FEC20231231 controle.txt",
        "Exports/FEC ORV 123456789FEC20231231 controle.xlsx"};
    walk({"contrôle",
          [&] {
              write_file(dir / fec_file_name, fec_file("100,00"));
              evaluate("FEC_CONTROLER[\"" + fec_file_name + "\"]");
              ASSERT_NE(shown().find("controle.txt"), std::string::npos) << shown();
              write_file(dir / fec_file_name, fec_file("1 000,00"));
              frontend.messages.clear();
          },
          [&] {
              evaluate("FEC_CONTROLER[\"" + fec_file_name + "\";\"20230101\"]");
              return shown();
          },
          files});
}

// A FEC of many lines: past the size the loader reads on two threads.
std::string long_fec_file() {
    std::string text = fec_file("100,00");
    for (int k = 2; k <= 12000; ++k) {
        const std::string n = std::to_string(k);
        text += "VE\tVentes\t" + n + "\t20230105\t607000\tAchats\t\t\tP" + n +
                "\t\tLigne\t100,00\t0,00\t\t\t20231231\r\n" + "VE\tVentes\t" + n +
                "\t20230105\t401000\tFournisseur\t\t\tP" + n +
                "\t\tLigne\t0,00\t100,00\t\t\t20231231\r\n";
    }
    return text;
}

// Another program cuts the file short while it is read (a re-export, a sync client): the reader
// must say so, naming the file, and neither load nor write anything.
TEST_F(FileFaultsTest, FileCutShortWhileRead) {
    struct Case {
        const char* call;
        const char* file;
        size_t keep; // bytes left once cut
    };
    const Case cases[] = {
        {"FEC_CHARGER[\"123456789FEC20231231.txt\";\"v2\"]", "123456789FEC20231231.txt", 100},
        {"FEC_CHARGER[\"123456789FEC20231231.txt\";\"v2\"]", "123456789FEC20231231.txt", 900000},
        {"MULTIFEC_CHARGER[\"tout\"]", "tout.TXT", 5000},
        {"FEC_RENUMECR[\"123456789FEC20231231.txt\"]", "123456789FEC20231231.txt", 5000},
    };
    for (const Case& c : cases) {
        restart();
        write_file(dir / fec_file_name, long_fec_file());
        evaluate("FEC_CHARGER[\"" + fec_file_name + "\";\"v1\"]");
        ASSERT_NE(shown().find("succès"), std::string::npos) << shown();
        evaluate("FEC_EXPORT[\"Exports/tout\"]");
        std::filesystem::rename(dir / "Exports/tout.TXT", dir / "tout.TXT");
        const std::string processed = read_file(dir / ("Exports/FEC ORV " + fec_file_name));
        const size_t rows = multifec_of(session->fec).rows();
        const auto exports_before =
            std::distance(std::filesystem::directory_iterator(dir / "Exports"),
                          std::filesystem::directory_iterator());

        set_mapping_test_hook([&](const std::filesystem::path& mapped) {
            if (mapped.filename() != c.file) return;
            std::thread cut([&] { std::filesystem::resize_file(mapped, c.keep); });
            cut.join();
        });
        const std::string message = evaluate(c.call);
        set_mapping_test_hook(nullptr);

        EXPECT_NE(message.find("le fichier a changé pendant la lecture"), std::string::npos)
            << c.call << " " << c.keep << ": " << message;
        EXPECT_NE(message.find(c.file), std::string::npos) << message;
        EXPECT_EQ(message.rfind("Erreur", 0), 0u) << message;
        EXPECT_EQ(multifec_of(session->fec).rows(), rows) << c.call;
        EXPECT_EQ(read_file(dir / ("Exports/FEC ORV " + fec_file_name)), processed) << c.call;
        EXPECT_FALSE(std::filesystem::exists(dir / ("Exports/NouveauEcrNum_" + fec_file_name)))
            << c.call;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Exports"),
                                std::filesystem::directory_iterator()),
                  exports_before)
            << c.call;
    }
}

// The same without any hook: a second thread cuts the file short and writes it again, over and
// over, while it is loaded. Whatever moment the cut falls on, the program lives and each load
// either succeeds or says why it did not.
TEST_F(FileFaultsTest, FileRewrittenInPlaceDuringLoads) {
    restart();
    const std::string whole = long_fec_file();
    write_file(dir / fec_file_name, whole);
    std::atomic<bool> done{false};
    std::thread rewriter([&] {
        while (!done) {
            std::filesystem::resize_file(dir / fec_file_name, 4096);
            std::this_thread::yield();
            write_file(dir / fec_file_name, whole);
        }
    });
    for (int k = 0; k < 12; ++k) {
        const std::string line = evaluate("FEC_CHARGER[\"" + fec_file_name + "\";\"v\"]");
        EXPECT_TRUE(line.rfind("Info : FEC importé avec succès", 0) == 0 ||
                    line.rfind("Erreur", 0) == 0)
            << line;
        evaluate("FEC_LIBERERTOUT[]");
    }
    done = true;
    rewriter.join();
}

// The temporary a process leaves when it is killed in the middle of a write (`kill -9`): made by a
// child process through the file layer's own name, which dies at once.
std::filesystem::path temporary_of_killed_process(const std::filesystem::path& target) {
    // Named once before the fork, so that the child draws no random part of its own.
    std::string name = temporary_path_for(target).filename().string();
    const pid_t child = ::fork();
    if (child == 0) {
        FILE* f = std::fopen(temporary_path_for(target).c_str(), "wb");
        if (f) std::fputs("moitié", f);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The same name as this process uses, with the child's process id.
    const std::string mine = "." + std::to_string(::getpid()) + ".";
    name.replace(name.find(mine), mine.size(), "." + std::to_string(child) + ".");
    return target.parent_path() / name;
}

// Temporaries of dead processes go at the next write in their folder; a live process's stay, and
// so do the user's files, whatever their names.
TEST_F(FileFaultsTest, TemporariesOfKilledProcessesAreRemovedAtTheNextWrite) {
    restart();
    const std::filesystem::path exports = dir / "Exports";
    const std::filesystem::path dead_export = temporary_of_killed_process(exports / "tout.TXT");
    const std::filesystem::path dead_kept =
        std::filesystem::path(dead_export).concat(".old"); // the processed file's earlier copy
    write_file(dead_kept, "ancien");
    const std::filesystem::path dead_memory = temporary_of_killed_process(dir / memory_file());
    ASSERT_TRUE(std::filesystem::exists(dead_export));
    ASSERT_TRUE(std::filesystem::exists(dead_memory));
    // The parent of this test is alive: its temporaries are another session's work in progress.
    std::string live = temporary_path_for(exports / "autre.TXT").filename().string();
    const std::string mine = "." + std::to_string(::getpid()) + ".";
    live.replace(live.find(mine), mine.size(), "." + std::to_string(::getppid()) + ".");
    write_file(exports / live, "en cours");
    // A dead process's id, but another machine's: in a folder shared over the network, that
    // process may well be alive.
    std::string remote = dead_export.filename().string();
    const size_t host = remote.find(".orvane.") + 8;
    remote.replace(host, remote.find('.', host) - host, "autre-machine");
    write_file(exports / remote, "en cours ailleurs");
    const std::vector<std::string> users = {".cache.orvane.tmp", "notes.12.tmp",
                                            ".x.orvane.123.tmp", "a.orvane.1.abcdef01.tmp"};
    for (const std::string& f : users) write_file(exports / f, "à moi");

    write_file(dir / fec_file_name, fec_file("100,00"));
    evaluate("FEC_CHARGER[\"" + fec_file_name + "\";\"v1\"]:FEC_EXPORT[\"tout\"]");
    EXPECT_NE(shown().find("succès"), std::string::npos) << shown();
    EXPECT_FALSE(std::filesystem::exists(dead_export));
    EXPECT_FALSE(std::filesystem::exists(dead_kept));
    EXPECT_TRUE(std::filesystem::exists(exports / live));
    EXPECT_TRUE(std::filesystem::exists(exports / remote));
    for (const std::string& f : users) EXPECT_TRUE(std::filesystem::exists(exports / f)) << f;
    // The evaluation's own writes in the data folder (the current expression) swept it too.
    EXPECT_FALSE(std::filesystem::exists(dead_memory));
}

// Names of 246 to 255 bytes are valid: the temporary beside them must be too.
TEST_F(FileFaultsTest, LongestNamesGetATemporaryWithinTheLimit) {
    const std::string accented = [] {
        std::string s;
        for (int k = 0; k < 125; ++k) s += "\xC3\xA9"; // é, two bytes each
        return s;
    }();
    const std::pair<std::string, std::string> cases[] = {
        {"FEC_EXPORT", std::string(251, 'x')}, // 255 bytes with ".TXT"
        {"FEC_EXPORT", std::string(242, 'x')}, // 246 bytes
        {"FEC_EXPORT", accented + "e"},        // 255 bytes, cut inside an "é" otherwise
        {"FEC_SQL_EXPORT", std::string(251, 'y')},
        {"CALC_POURCINT", std::string(251, 'z')},
    };
    restart();
    write_file(dir / fec_file_name, fec_file("100,00"));
    write_file(dir / "port.TXT", "M;A;0.6\n");
    evaluate("FEC_CHARGER[\"" + fec_file_name + "\";\"v1\"]");
    for (const auto& [builtin, name] : cases) {
        const std::string call = builtin == "FEC_EXPORT" ? "FEC_EXPORT[\"" + name + "\"]"
                                 : builtin == "FEC_SQL_EXPORT"
                                     ? "FEC_SQL_EXPORT[\"SELECT CompteNum\";\"" + name + "\"]"
                                     : "CALC_POURCINT[\"port\";\"M\";\"" + name + "\"]";
        const std::string line = evaluate(call);
        EXPECT_EQ(line.rfind("Info", 0), 0u) << builtin << " " << name.size() << ": " << line;
        EXPECT_TRUE(std::filesystem::exists(dir / "Exports" / (name + ".TXT"))) << builtin;
        const std::string temporary =
            temporary_path_for(dir / "Exports" / (name + ".TXT")).filename().string();
        EXPECT_LE(temporary.size() + 4, 255u) << temporary;
        EXPECT_TRUE(temporary.ends_with(".tmp"));
        EXPECT_EQ(leftovers(), std::vector<std::string>()) << builtin;
    }
}

// The problem report's capture replaces the earlier one whole. Nothing listens on the support
// server's port: the clean report ends in a refused connection, after the capture.
TEST_F(FileFaultsTest, ProblemReportCapture) {
    struct Window : ReportWindow {
        std::string capture_jpeg() override { return "\xFF\xD8 nouvelle capture \xFF\xD9"; }
        std::optional<Text> ask_comment(const Text&, const Text&, const Text&) override {
            return std::nullopt;
        }
    } window;
    const std::filesystem::path settings = dir / "orvane.toml";
    setenv("ORVANE_CONFIG", settings.c_str(), 1);
    walk({"capture du signalement",
          [&] {
              write_file(settings, "Serveur_mel_assistance = \"127.0.0.1\"\n"
                                   "Port_mel_assistance = 1\n"
                                   "Compte_mel_assistance = \"orvane@localhost\"\n"
                                   "Mdp_mel_assistance = \"x\"\n"
                                   "Destinataires_mel_assistance = \"support@localhost\"\n"
                                   "Delai_connexion_mel = 2\nDelai_total_mel = 4\n");
              write_file(dir / NomFichier_capture, "ancienne capture");
          },
          [&] {
              Text unsent;
              return to_utf8(signalement_probleme(*session, U"1+1", window, unsent).text);
          },
          {NomFichier_capture}});
    unsetenv("ORVANE_CONFIG");
}

} // namespace
