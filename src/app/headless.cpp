#include "app/headless.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <iostream>
#include <string>

#include "app/command_line.h"
#include "base/file_io.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "session/session.h"

namespace orv {

void HeadlessFrontend::show_result(const DisplayUpdate& update) {
    line = update.line;
    kind = update.kind;
    if (update.reset_highlight) highlight = update.highlight;
}

namespace {

// Set by Ctrl+C; the running request reads it when it next reports its progress.
volatile std::sig_atomic_t interrupt_requested = 0;

extern "C" void on_interrupt(int) { interrupt_requested = 1; }

// Ctrl+C stops the calculation rather than the program, once: the handler gives the signal its
// default action back, so that a second Ctrl+C ends a calculation that never reports its
// progress. A press before the request starts stops it at its first check; one while the batch
// waits for a line ends the reading.
void stop_calculations_on_interrupt() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

bool HeadlessFrontend::report_progress(const ProgressReport& report) {
    if (progress_on_terminal && report.seconds >= 0.5) {
        std::string line = "\r\x1b[K" + to_utf8(report.step);
        if (report.share >= 0)
            line += " (" + std::to_string(std::lround(report.share * 100)) + " %)";
        std::cerr << line << std::flush;
        progress_shown = true;
    }
    return interrupt_requested != 0;
}

void HeadlessFrontend::end_progress() {
    if (!progress_shown) return;
    std::cerr << "\r\x1b[K" << std::flush;
    progress_shown = false;
}

bool interrupted_by_user() { return interrupt_requested != 0; }

void HeadlessFrontend::show_message(MessageKind, const Text& title, const Text& text) {
    std::cerr << to_utf8(title) << " : " << to_utf8(text) << '\n' << std::flush;
}

bool run_request(Session& session, HeadlessFrontend& frontend, const Text& expression,
                 std::ostream& out, std::ostream& err) {
    // Typing a new expression empties the line, as the window's key handler does.
    frontend.line.clear();
    frontend.kind = DisplayUpdate::Kind::Result;
    frontend.input = expression;
    bouton_evaluer(session, frontend);
    out << to_utf8(frontend.line) << '\n' << std::flush;
    bool error = frontend.kind == DisplayUpdate::Kind::Error && !frontend.line.empty();
    if (error) {
        Text shown = trim(expression);
        Text first_line = shown.substr(0, shown.find_first_of(U"\r\n"));
        err << to_utf8(first_line) << '\n';
        for (long p : frontend.highlight) {
            if (p < 0 || static_cast<size_t>(p) >= first_line.size()) continue;
            Text pad;
            for (size_t k = 0; k < static_cast<size_t>(p); ++k)
                pad.push_back(first_line[k] == U'\t' ? U'\t' : U' ');
            err << to_utf8(pad) << "^\n";
        }
        err << std::flush;
    }
    return error;
}

namespace {

int usage(const char* message) {
    if (message) std::cerr << "orvane : " << message << "\n";
    std::cerr << help_text();
    return 2;
}

} // namespace

int run_headless(int argc, char** argv) {
    Session session(std::filesystem::current_path());
    enum class Mode { None, Eval, Run, Batch } mode = Mode::None;
    std::string argument;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-two-decimals") {
            session.options.use_two_decimals = false;
        } else if (a == "--no-thousands-separator") {
            session.options.use_thousand_separator = false;
        } else if (a == "--no-journal") {
            session.options.enable_logging = false;
        } else if ((a == "--eval" || a == "--run") && mode == Mode::None) {
            if (i + 1 >= argc) return usage(("il manque l'argument de " + a).c_str());
            mode = a == "--eval" ? Mode::Eval : Mode::Run;
            argument = argv[++i];
        } else if (a == "--batch" && mode == Mode::None) {
            mode = Mode::Batch;
        } else {
            return usage(("argument non reconnu : " + a).c_str());
        }
    }
    if (mode == Mode::None) return usage("indiquez --eval, --run ou --batch");

    ensure_data_folder(session.begin_operation());
    HeadlessFrontend frontend;
    frontend.progress_on_terminal = ::isatty(STDERR_FILENO) == 1;
    stop_calculations_on_interrupt();
    if (mode == Mode::Eval)
        return run_request(session, frontend, from_utf8(argument), std::cout, std::cerr) ? 1 : 0;
    if (mode == Mode::Run) {
        FileContent text = read_whole_file(path_from_text(from_utf8(argument)));
        if (!text.ok)
            return usage(("impossible de lire le fichier " + argument + " : " + to_utf8(text.error))
                             .c_str());
        return run_request(session, frontend, from_utf8(text.bytes), std::cout, std::cerr) ? 1 : 0;
    }
    bool any_error = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        any_error |= run_request(session, frontend, from_utf8(line), std::cout, std::cerr);
        // Ctrl+C stops the batch too, not only its current line.
        if (interrupted_by_user()) break;
    }
    return any_error ? 1 : 0;
}

} // namespace orv
