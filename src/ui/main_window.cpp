/*
 * Builds the calculator window and links it with the session operations. A handler passes the
 * session, and often the window itself as Frontend, to an operation, which can then read the input
 * box, ask questions or show a result through the overrides here; the handler puts what comes back
 * on screen. Program edits to the formula end in mark_modified, which refreshes the expression
 * label and save buttons. The result line is drawn with the stored result_colour_, so the colour
 * has to be set before the text. The history and progress windows are held by QPointer, which
 * turns null when they are destroyed.
 */
#include "ui/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <QEventLoop>

#include <algorithm>
#include <thread>

#include "base/unicode.h"
#include "engine/display.h"
#include "session/formula_language.h"
#include "session/history.h"
#include "session/operations.h"
#include "session/support_info.h"
#include "ui/about_window.h"
#include "ui/elided_label.h"
#include "ui/fec_list_window.h"
#include "ui/file_dialogs.h"
#include "ui/history_window.h"
#include "ui/input_box.h"
#include "ui/message_boxes.h"
#include "ui/progress_window.h"
#include "ui/qt_text.h"
#include "ui/window_text.h"

namespace orv {

namespace {

constexpr int window_width = 680;
constexpr int window_height = 570;
// Width of the result line's frame, in pixels.
constexpr int result_border = 2;

// Result leaves the switch by break and gets the black at the end, as would a value outside the
// three cases, so a colour is returned for any input.
QColor colour_of(DisplayUpdate::Kind kind) {
    switch (kind) {
    case DisplayUpdate::Kind::Error:
        return Qt::red;
    case DisplayUpdate::Kind::Info:
        return QColor(0x00, 0x80, 0x00);
    case DisplayUpdate::Kind::Result:
        break;
    }
    return Qt::black;
}

// Replaces the whole content of a list and selects its first entry; an empty vector leaves the
// list empty with no selection.
void fill(QComboBox* list, const std::vector<Text>& entries) {
    list->clear();
    for (const Text& entry : entries) list->addItem(to_qstring(entry));
    if (list->count() > 0) list->setCurrentIndex(0);
    // Long signatures are cut in the closed list; the open list shows them whole.
    QAbstractItemView* view = list->view();
    // The popup is given room for its widest entry plus the scroll bar and both frame edges, so
    // that the scroll bar does not cover the end of the longest signature.
    view->setMinimumWidth(view->sizeHintForColumn(0) +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                          2 * view->frameWidth());
}

} // namespace

// The order of the steps matters. The session starts before anything reads from it, and the input
// box exists before the current expression is loaded into it. The result line is still null at
// that moment, which set_input_text tests for. Lists, labels and buttons must be built before the
// closing calls that fill or enable them.
MainWindow::MainWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("root"));
    // The lengths are passed explicitly, so the conversion does not depend on a terminating null
    // character.
    setWindowTitle(QString::fromUtf8(Appli.data(), Appli.size()) + QLatin1Char(' ') +
                   QString::fromUtf8(Version.data(), Version.size()));
    setFixedSize(window_width, window_height);

    start_session(session_);

    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(2, 5, 2, 5);
    rows_->setSpacing(2);
    build_input();
    load_current_expression();
    build_options();
    build_evaluation_row();
    build_expression_row();
    build_result_line();
    build_output_row();
    build_files_row();
    build_lists_row();

    update_function_list();
    update_constantes_list();
    // The activated signal comes from a choice made by the person, not from setCurrentIndex, so
    // filling a list inserts nothing in the formula. It also fires when the entry already selected
    // is chosen again, which lets the same name be inserted twice in a row.
    connect(function_combobox_, &QComboBox::activated, this,
            [this](int index) { insert_entry(function_combobox_, index); });
    connect(constantes_combobox_, &QComboBox::activated, this,
            [this](int index) { insert_entry(constantes_combobox_, index); });

    build_lower_area();
    explain_controls();

    // These calls read or write widgets made by the build functions: the always-on-top box, the
    // expression label, the two save buttons and the input box. Moved above the builds, they would
    // go through null pointers.
    toggle_topmost();
    apply(expression_row(session_, *this));
    refresh_formula_names();

    // The window's own shortcuts: the box would otherwise take Ctrl+Maj+C as a key press that
    // empties the line it is meant to copy.
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(history, &QShortcut::activated, this, &MainWindow::open_history);
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    connect(copy, &QShortcut::activated, this, [this] {
        // A shortcut does not go through the button, so the button's state is tested here;
        // otherwise the keys would still copy while the button is greyed.
        if (copy_button_->isEnabled()) copy_to_clipboard();
    });
}

void MainWindow::refresh_formula_names() {
    text_input_->set_formula_names(formula_names(session_));
}

// --- Frontend -------------------------------------------------------------------------------

void MainWindow::show_result(const DisplayUpdate& update) {
    // The colour is stored first because set_result_line builds its style sheet from
    // result_colour_. In the other order the new text would appear in the colour of the previous
    // one.
    result_colour_ = colour_of(update.kind);
    set_result_line(to_qstring(update.line));
    if (update.reset_highlight) text_input_->highlight_first_line(update.highlight);
}

// Covers the copy button and the five store buttons together. The insert button has its own
// setter, and set_store_buttons_enabled changes the store buttons without the copy button.
void MainWindow::set_result_buttons_enabled(bool enabled) {
    copy_button_->setEnabled(enabled);
    for (auto* b : memo_buttons_) b->setEnabled(enabled);
}

void MainWindow::set_store_buttons_enabled(bool enabled) {
    for (auto* b : memo_buttons_) b->setEnabled(enabled);
}

void MainWindow::set_insert_button_enabled(bool enabled) {
    insert_result_button_->setEnabled(enabled);
}

Text MainWindow::input_text() { return text_input_->text(); }

void MainWindow::set_input_text(const Text& text) {
    text_input_->set_text(text);
    // Replacing the text ends any stepping through the history. step_history therefore has to
    // write its own position after the replacement, not before.
    history_step_ = -1;
    // The box is built and loaded before the result line.
    if (!result_label_) return;
    clear_result_line();
    copy_button_->setEnabled(false);
}

std::optional<Text> MainWindow::ask_text(const Text& title, const Text& prompt,
                                         const Text& initial) {
    // A cancelled question gives nullopt, while an accepted empty line gives an empty text;
    // callers can tell the two apart.
    auto answer = ask_line(this, to_qstring(title), to_qstring(prompt), to_qstring(initial));
    if (!answer) return std::nullopt;
    return to_text(*answer);
}

std::optional<std::filesystem::path>
MainWindow::choose_open_file(const Text& title, const std::filesystem::path& initial_dir,
                             const std::vector<FileFilter>& filters) {
    return open_file_dialog(this, to_qstring(title), initial_dir, filters);
}

std::optional<std::filesystem::path>
MainWindow::choose_save_file(const Text& title, const std::filesystem::path& initial_dir,
                             const std::vector<FileFilter>& filters) {
    // A path that is no folder proposes a file name, shown selected in its own folder.
    std::error_code ec;
    // For example, an initial path "data/sum.txt" that is not a directory gives the folder "data"
    // and the proposed name "sum.txt". A path that does not exist is treated the same way, since
    // the error_code form of is_directory returns false instead of throwing. An existing
    // directory, or an empty path, is passed on as it is with no proposed name.
    std::filesystem::path folder = initial_dir;
    QString proposed;
    if (!initial_dir.empty() && !std::filesystem::is_directory(initial_dir, ec)) {
        folder = initial_dir.parent_path();
        proposed = path_to_qstring(initial_dir.filename());
    }
    // The first file type names the extension given to a name typed without one.
    QString suffix;
    if (!filters.empty()) {
        // "*.txt" yields the suffix "txt". "*.*" has a second star, found by the search that
        // starts at index 1, and yields no suffix; so does a pattern that does not begin with
        // "*.".
        const std::string& pattern = filters.front().pattern;
        if (pattern.rfind("*.", 0) == 0 && pattern.find('*', 1) == std::string::npos)
            suffix = QString::fromStdString(pattern.substr(2));
    }
    return save_file_dialog(this, to_qstring(title), folder, proposed, suffix, filters);
}

void MainWindow::show_message(MessageKind kind, const Text& title, const Text& text) {
    // Any kind other than warning is shown as an error.
    if (kind == MessageKind::warning)
        show_warning(this, to_qstring(title), to_qstring(text));
    else
        show_error(this, to_qstring(title), to_qstring(text));
}

SaveChoice MainWindow::ask_save_choice(const Text& title, const Text& question) {
    return save_choice_box(this, to_qstring(title), to_qstring(question));
}

EditorRun MainWindow::run_text_editor(const std::filesystem::path& file, EditorUse use) {
    // The editor must be able to come in front of the window while it runs.
    set_on_top(false);
    // The wait runs beside the event loop, so that the window keeps being drawn while the editor
    // is open; the person's clicks and keys are held back until it ends, as with a modal wait.
    EditorRun run;
    QEventLoop loop;
    // The waiter thread writes run and then posts quit to the loop. Because the call is queued, an
    // editor that ends before exec has started still stops the loop: the event waits until the
    // loop processes it. Calling quit directly that early would have no effect, and the wait would
    // never end.
    std::thread waiter([&] {
        run = open_in_text_editor(session_, file, use);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Joining before run is read guarantees that the thread has finished writing it, and that the
    // locals it captured by reference outlive it.
    waiter.join();
    // The flag is restored from the check box rather than from a saved value, so the box remains
    // the reference for the window's state.
    toggle_topmost();
    return run;
}

bool MainWindow::report_progress(const ProgressReport& report) {
    // Short calculations show nothing: the window would only flash.
    constexpr double quiet_seconds = 0.5;
    // A report at 0.4 seconds returns false without creating anything; the first one at 0.5
    // seconds or more creates the window, and later reports reuse it.
    if (!progress_window_) {
        if (report.seconds < quiet_seconds) return false;
        progress_window_ = new ProgressWindow(this);
        progress_window_->show();
    }
    progress_window_->show_report(report);
    // The only moment the event loop runs during a calculation: the progress window is drawn
    // and its button heard; being modal, it keeps every other input away.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The pointer is tested again because the events just processed may have destroyed the window.
    // True means that the person asked to stop.
    return progress_window_ && progress_window_->stop_asked();
}

// Deleting a null pointer does nothing, so this also suits a calculation too short to have opened
// the window. The QPointer becomes null afterwards, and the next long calculation creates a new
// window.
void MainWindow::end_progress() { delete progress_window_.data(); }

// --- Result line ----------------------------------------------------------------------------

void MainWindow::set_result_line(const QString& text) {
    // The colour is part of the style sheet, so the sheet is rebuilt at each change of text. Red,
    // for instance, is written as "#ff0000" in place of %2, and the border width of 2 in place of
    // %1.
    result_label_->setStyleSheet(
        QStringLiteral("QLabel#result_label { border: %1px solid black; padding: 5px 4px; "
                       "color: %2; }")
            .arg(result_border)
            .arg(result_colour_.name()));
    result_label_->setText(text);
    // A line too long for the window shows its start; the whole of it stays readable here.
    result_label_->setToolTip(text);
}

// Emptying the line keeps its colour: the next text decides it.
void MainWindow::clear_result_line() { set_result_line(QString()); }

void MainWindow::evaluer() {
    // Leaving stepping mode makes the next Ctrl+Haut take a new copy of the history, which can
    // then include the request evaluated here.
    history_step_ = -1;
    bouton_evaluer(session_, *this);
    if (history_window_) history_window_->set_entries(request_history(session_));
    // DRC, ENTVAR and loops leave temporary variables that the next formula may use.
    refresh_formula_names();
}

void MainWindow::update_display() {
    // The orv:: prefix is needed: inside the class the plain name means this method, not the
    // session function. When no line comes back, the one shown stays; when one does, it keeps the
    // current colour.
    if (auto line = orv::update_display(session_)) set_result_line(to_qstring(*line));
}

void MainWindow::reuse_result() {
    // The box is changed directly instead of through set_input_text, which would clear the result
    // line and disable the copy button.
    if (auto formula = reused_formula(input_text())) {
        // The same formula in parentheses: the result shown still belongs to it.
        text_input_->set_text(*formula);
        mark_modified();
        return;
    }
    // Shown as an error, not as an Info message, and without touching any button.
    DisplayUpdate update;
    update.kind = DisplayUpdate::Kind::Error;
    update.line = U"Formule non renseignée";
    show_result(update);
}

void MainWindow::insert_last_result() {
    const std::optional<Text> result = last_result_text(session_);
    if (!result) return;
    text_input_->insert_at_cursor(*result);
    mark_modified();
}

void MainWindow::copy_to_clipboard() {
    // The text is taken from the label, so what is copied derives from the line as displayed. If
    // clipboard_text returns nothing, the clipboard keeps its former content.
    auto piece = clipboard_text(to_text(result_label_->text()));
    if (!piece) return;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(to_qstring(*piece));
}

void MainWindow::mark_modified() { apply(expression_typed(session_, *this)); }

// Drops everything tied to the former formula: the place in the history, the result line, and the
// use of the copy and store buttons. The expression label and save buttons are then brought up to
// date.
void MainWindow::clear_result_on_change() {
    history_step_ = -1;
    clear_result_line();
    set_result_buttons_enabled(false);
    apply(expression_typed(session_, *this));
}

// --- History --------------------------------------------------------------------------------

void MainWindow::put_from_history(const Text& expression) {
    set_input_text(expression);
    // textCursor returns a copy, so moving it has no visible effect until it is handed back with
    // setTextCursor.
    QTextCursor end = text_input_->textCursor();
    end.movePosition(QTextCursor::End);
    text_input_->setTextCursor(end);
    mark_modified();
}

HistoryWindow* MainWindow::history_window() const { return history_window_.data(); }

void MainWindow::open_history() {
    // At most one history window is held. Closing it deletes it, which empties the QPointer, so
    // the next call builds and connects a new one; while it is open, the call refreshes its
    // entries and brings it to the front.
    if (!history_window_) {
        history_window_ = new HistoryWindow(this);
        history_window_->setAttribute(Qt::WA_DeleteOnClose);
        connect(history_window_, &HistoryWindow::expression_chosen, this,
                [this](const QString& expression) {
                    put_from_history(to_text(expression));
                    text_input_->setFocus();
                });
    }
    history_window_->set_entries(request_history(session_));
    history_window_->show();
    history_window_->raise();
    history_window_->activateWindow();
    history_window_->filter()->setFocus();
}

void MainWindow::step_history(int older) {
    // Stepping starts with an older request; going newer from the draft does nothing. The history
    // and the box's text are copied at this point, so that positions stay stable for as long as
    // stepping lasts.
    if (history_step_ < 0) {
        if (older < 0) return;
        history_steps_.clear();
        for (HistoryEntry& entry : request_history(session_))
            history_steps_.push_back(std::move(entry.expression));
        history_draft_ = input_text();
    }
    // A request equal to what the box shows would seem to do nothing: it is passed over.
    const Text shown = trim(input_text());
    // Index 0 is the newest request and -1 stands for the draft. With requests A, B, C and A
    // already in the box, the first step older moves from -1 to 0, finds A equal to the text shown
    // and goes on to 1, which puts B in the box. Going newer from there reaches 0 and shows A,
    // then -1 and the draft.
    int step = history_step_;
    do {
        step += older;
    } while (step >= 0 && step < static_cast<int>(history_steps_.size()) &&
             trim(history_steps_[static_cast<size_t>(step)]) == shown);
    // Past the oldest request, or with an empty history, the box and the position stay as they
    // were.
    if (step >= static_cast<int>(history_steps_.size())) return;
    const Text next = step < 0 ? history_draft_ : history_steps_[static_cast<size_t>(step)];
    put_from_history(next);
    // Written last, because put_from_history calls set_input_text, which resets the position to
    // -1. Set earlier, it would be lost and each key press would start from the newest request
    // again.
    history_step_ = step < 0 ? -1 : step;
}

// --- Always on top --------------------------------------------------------------------------

void MainWindow::set_on_top(bool on) {
    // Returning when the flag already has the wanted value avoids hiding and showing the window
    // for nothing.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const bool visible = isVisible();
    // Changing a window flag hides a shown window; it comes back at the same place.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // A window that was not visible stays hidden: the constructor passes through here before the
    // window is shown, and must not show it itself.
    if (visible) show();
}

void MainWindow::toggle_topmost() { set_on_top(on_top_box_->isChecked()); }

// --- Lists ----------------------------------------------------------------------------------

void MainWindow::insert_entry(QComboBox* list, int index) {
    // An index of -1 is Qt's value for no entry.
    if (index < 0) return;
    clear_result_line();
    text_input_->insert_at_cursor(to_text(list->itemText(index)));
    mark_modified();
}

void MainWindow::update_function_list() {
    fill(function_combobox_, sorted_for_list(load_functions_from_file(session_)));
}

void MainWindow::update_constantes_list() {
    fill(constantes_combobox_, sorted_for_list(load_variables_from_file(session_)));
}

// After a change of the files the lists follow the files' order, unsorted.
void MainWindow::refresh_comboboxes() {
    update_function_list();
    update_constantes_list();
    // The unsorted fills must come last: each fill clears its list, so the last one decides the
    // order shown.
    fill(function_combobox_, load_functions_from_file(session_));
    fill(constantes_combobox_, load_variables_from_file(session_));
    refresh_formula_names();
}

// --- Current expression ---------------------------------------------------------------------

void MainWindow::load_current_expression() { charger_expression_en_cours(session_, *this); }

// Single place where the expression label and the two save buttons follow the state returned by a
// session operation.
void MainWindow::apply(const ExpressionRow& row) {
    text_input_label_->setText(to_qstring(row.label));
    sauver_exp_button_->setEnabled(row.save_enabled);
    sauversous_exp_button_->setEnabled(row.save_as_enabled);
}

void MainWindow::on_raz_exp() {
    ExpressionRow row = raz_exp(session_, *this);
    clear_result_line();
    copy_button_->setEnabled(false);
    apply(row);
}

// This handler and the four after it have the same shape: the operation works with the window as
// its Frontend, and the row it returns is applied once it has finished.
void MainWindow::on_charger_exp() { apply(charger_exp(session_, *this)); }
void MainWindow::on_lancer_exp() { apply(lancer_exp(session_, *this)); }
void MainWindow::on_editer_exp() { apply(editer_exp(session_, *this)); }
void MainWindow::on_sauver_exp() { apply(sauver_exp(session_, *this)); }
void MainWindow::on_sauversous_exp() { apply(sauversous_exp(session_, *this)); }

// --- Journal, text output, data files -------------------------------------------------------

void MainWindow::on_clear_log() { clear_log(session_); }
void MainWindow::on_view_log() { view_log(session_, *this); }
void MainWindow::on_view_sortie_txt() { view_SORTIE_TXT(session_, *this); }
void MainWindow::on_edit_variables() {
    edit_variables(session_, *this);
    // The lists and the names known to the input box are reloaded after the call, so that they
    // follow what the data files then contain.
    refresh_comboboxes();
}
void MainWindow::on_edit_fec_jx() { edit_FEC_jx(session_, *this); }

void MainWindow::on_fec_list() {
    // An empty optional means that no FEC is loaded; the person gets an error message and no list
    // window is opened.
    const auto labels = loaded_fec_labels(session_);
    if (!labels) {
        show_message(MessageKind::error, U"Erreur", U"Aucun FEC chargé en mémoire.");
        return;
    }
    (new FecListWindow(*labels, this))->show();
}

// --- Memory ---------------------------------------------------------------------------------

void MainWindow::show_register(int n, const RegisterState& state) {
    // Registers are numbered from 1 and the arrays from 0: register 1 uses slot 0 and register 5
    // slot 4. The number is not checked, so callers must stay within 1 to 5.
    const auto slot = static_cast<std::size_t>(n - 1);
    recall_buttons_[slot]->setEnabled(state.enabled);
    memory_labels_[slot]->setText(to_qstring(state.label));
    memory_labels_[slot]->setToolTip(to_qstring(state.label));
}

void MainWindow::initialize_memory_buttons() {
    const RegisterStates states = orv::initialize_memory_buttons(session_);
    for (int n = 1; n <= 5; ++n) show_register(n, states[static_cast<std::size_t>(n - 1)]);
}

void MainWindow::on_store(int n) {
    auto state = save_to_memory(session_, *this, n);
    // Without a returned state nothing was stored for display: the register's button and label,
    // and the lists, stay as they are.
    if (!state) return;
    show_register(n, *state);
    refresh_comboboxes();
}

void MainWindow::on_recall(int n) {
    // The result line is emptied even when the register gives no text; the formula is changed and
    // marked modified only when it gives one.
    clear_result_line();
    if (auto text = recall_from_memory(session_, n)) {
        text_input_->insert_at_cursor(*text);
        mark_modified();
    }
}

void MainWindow::on_clear_memory() {
    auto states = clear_memory(session_, *this);
    // Nothing returned leaves all five registers displayed as before. Otherwise each one is
    // redrawn from the returned states, and the lists are reloaded.
    if (!states) return;
    for (int n = 1; n <= 5; ++n) show_register(n, (*states)[static_cast<std::size_t>(n - 1)]);
    refresh_comboboxes();
}

// --- Support --------------------------------------------------------------------------------

QString MainWindow::info_page_address() const {
    // The address is read from the settings at each call instead of being kept in the window.
    return QString::fromStdString(session_.begin_operation().settings.Adresse_page_infos);
}

void MainWindow::a_propos_de() {
    // The session supplies plain strings; they are converted here to Qt types, with the address as
    // a QUrl, before the About window is opened.
    const AboutWindowText about = about_window_text(session_);
    AboutContent content;
    content.text = QString::fromStdString(about.text);
    content.address = QUrl(QString::fromStdString(about.address));
    content.link_text = QString::fromStdString(about.link_text);
    show_about_window(this, content);
}

} // namespace orv
