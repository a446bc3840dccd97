#include "app/headless.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <string>

#include "app/command_line.h"
#include "base/console.h"
#include "base/file_io.h"
#include "base/interrupt_signals.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "session/session.h"

namespace orv {

void HeadlessFrontend::show_result(const DisplayUpdate& update) {
    line = update.line;
    kind = update.kind;
    if (update.reset_highlight) highlight = update.highlight;
}

bool HeadlessFrontend::report_progress(const ProgressReport& report) {
    if (progress_on_terminal && report.seconds >= 0.5) {
        std::string step = "\r\x1b[K" + to_utf8(report.step);
        if (report.share >= 0)
            step += " (" + std::to_string(std::lround(report.share * 100)) + " %)";
        if (err) err->write(step);
        progress_shown = true;
    }
    return interrupt_requested();
}

void HeadlessFrontend::end_progress() {
    if (!progress_shown) return;
    if (err) err->write("\r\x1b[K");
    progress_shown = false;
}

bool interrupted_by_user() { return interrupt_requested(); }

void HeadlessFrontend::show_message(MessageKind, const Text& title, const Text& text) {
    if (err) err->write(to_utf8(title) + " : " + to_utf8(text) + '\n');
}

bool run_request(Session& session, HeadlessFrontend& frontend, const Text& expression, Console& out,
                 Console& err) {
    // Typing a new expression empties the line, as the window's key handler does.
    frontend.line.clear();
    frontend.kind = DisplayUpdate::Kind::Result;
    frontend.input = expression;
    bouton_evaluer(session, frontend);
    out.write(to_utf8(frontend.line) + '\n');
    bool error = frontend.kind == DisplayUpdate::Kind::Error && !frontend.line.empty();
    if (error) {
        Text shown = trim(expression);
        Text first_line = shown.substr(0, shown.find_first_of(U"\r\n"));
        std::string report = to_utf8(first_line) + '\n';
        for (long p : frontend.highlight) {
            if (p < 0 || static_cast<size_t>(p) >= first_line.size()) continue;
            Text pad;
            for (size_t k = 0; k < static_cast<size_t>(p); ++k)
                pad.push_back(first_line[k] == U'\t' ? U'\t' : U' ');
            report += to_utf8(pad) + "^\n";
        }
        err.write(report);
    }
    return error;
}

namespace {

// The end of every run: what could not be written is said, and changes the exit status.
int finish(Console& out, Console& err, int status) {
    if (!out.ok())
        err.write("orvane : impossible d'écrire sur la sortie standard : " +
                  file_error_reason(out.error()) + ".\n");
    return out.ok() && err.ok() ? status : 1;
}

// How old the state files on disk may be after a power cut during a batch.
constexpr std::chrono::milliseconds batch_flush_interval{1000};

int run_requests(const CommandLine& line, Console& out, Console& err) {
    Session session(std::filesystem::current_path());
    session.options.use_two_decimals = line.two_decimals;
    session.options.use_thousand_separator = line.thousands_separator;
    session.options.enable_logging = line.journal;
    Text expression;
    if (line.mode == CommandLine::Mode::Run) {
        // A file that cannot be read is the request's failure, not a mistake on the command line.
        FileContent text = read_whole_file(path_from_text(from_utf8(line.argument)));
        if (!text.ok) {
            err.write("Erreur : impossible de lire le fichier " + line.argument + " : " +
                      to_utf8(text.error) + "\n");
            return 1;
        }
        expression = from_utf8(text.bytes);
    } else {
        expression = from_utf8(line.argument);
    }

    ensure_data_folder(session.begin_operation());
    HeadlessFrontend frontend;
    frontend.err = &err;
    frontend.progress_on_terminal = is_terminal(ConsoleStream::error);
    // Ctrl+C stops the calculation rather than the program, once. A press before the request
    // starts stops it at its first check; one while the batch waits for a line ends the reading.
    catch_next_interrupt();
    if (line.mode != CommandLine::Mode::Batch)
        return run_request(session, frontend, expression, out, err) ? 1 : 0;
    // Each request still replaces the state files, so that they hold what the window's would; a
    // batch only gathers their flushes to disk (base/grouped_flush.cpp says why a crash or a power
    // cut still leaves each one whole), and flushes what is left before it ends.
    group_flushes(batch_flush_interval);
    bool any_error = false;
    std::string text;
    while (std::getline(std::cin, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        any_error |= run_request(session, frontend, from_utf8(text), out, err);
        // Ctrl+C stops the batch too, not only its current line; so does an output that no
        // longer takes the results.
        if (interrupted_by_user() || !out.ok()) break;
    }
    if (auto failure = flush_grouped_writes()) {
        frontend.show_message(MessageKind::error, U"Erreur",
                              U"L'expression en cours n'a pas pu être enregistrée : " + *failure +
                                  U".");
        any_error = true;
    }
    group_flushes(std::chrono::milliseconds(0));
    return any_error ? 1 : 0;
}

} // namespace

int run_command_line(int argc, char** argv) {
    Console out(ConsoleStream::output);
    Console err(ConsoleStream::error);
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.mode) {
    case CommandLine::Mode::Help:
        out.write(help_text());
        return finish(out, err, 0);
    case CommandLine::Mode::Version:
        out.write(version_text());
        return finish(out, err, 0);
    case CommandLine::Mode::UsageError:
        err.write(line.usage_error);
        return finish(out, err, 2);
    default:
        return finish(out, err, run_requests(line, out, err));
    }
}

} // namespace orv
