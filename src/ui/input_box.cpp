#include "ui/input_box.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextBlock>

#include <algorithm>
#include <utility>

#include "ui/formula_highlighter.h"
#include "ui/qt_text.h"

namespace orv {

namespace {

constexpr int box_columns = 80;
constexpr int box_lines = 5;

// UTF-16 offset of a code-point column inside `line`, or -1 when the line is shorter.
int utf16_offset(const QString& line, long column) {
    if (column < 0) return -1;
    int offset = 0;
    for (long k = 0; k < column; ++k) {
        if (offset >= line.size()) return -1;
        offset += line.at(offset).isHighSurrogate() && offset + 1 < line.size() ? 2 : 1;
    }
    return offset < line.size() ? offset : -1;
}

long code_point_column(const QString& line, int offset) {
    long column = 0;
    for (int k = 0; k < offset; ++k)
        if (!line.at(k).isLowSurrogate()) ++column;
    return column;
}

// The UTF-16 offset of each code point of `s`, and of its end.
std::vector<int> utf16_offsets(const QString& s) {
    std::vector<int> offsets;
    offsets.reserve(s.size() + 1);
    for (int k = 0; k < s.size(); ++k)
        if (!s.at(k).isLowSurrogate()) offsets.push_back(k);
    offsets.push_back(s.size());
    return offsets;
}

// The code point a document position falls on, from `utf16_offsets`.
size_t code_point_at(const std::vector<int>& offsets, int position) {
    return static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), position) -
                               offsets.begin());
}

// What the completion list keeps beside each line it shows.
constexpr int insertion_role = Qt::UserRole + 1;
// Fewer letters than this open no list unless Ctrl+Espace asks for it.
constexpr size_t letters_before_offer = 2;

} // namespace

bool is_ignored_key(int qt_key) {
    switch (qt_key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    // Échap stops work in progress and nothing else: pressed as a calculation ends, it must not
    // take the calculation's message off the line.
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

InputBox::InputBox(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("text_input");
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Long formulas wrap at any character, like a plain text box; the first line for the
    // highlight stays the first logical line.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setTabChangesFocus(false);
    setPlaceholderText(QStringLiteral(
        "Saisissez une formule — Ctrl+Entrée pour évaluer, Ctrl+Espace pour compléter"));
    connect(document(), &QTextDocument::contentsChange, this, &InputBox::on_contents_change);
    highlighter_ = new FormulaHighlighter(document());
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &InputBox::mark_bracket_pair);

    completions_ = new QStandardItemModel(this);
    completer_ = new QCompleter(completions_, this);
    completer_->setWidget(this);
    // The language picks the entries; the list shows them as they come.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // An entry stays chosen at either end of the list: past the end, Entrée would find none and
    // type a line break.
    completer_->setWrapAround(false);
    completer_->popup()->setObjectName(QStringLiteral("completion_popup"));
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            &InputBox::complete_with);
    QFontMetrics metrics(font());
    const int chrome = 2 * (frameWidth() + static_cast<int>(document()->documentMargin()));
    setFixedSize(box_columns * metrics.horizontalAdvance(QLatin1Char('0')) + chrome,
                 box_lines * metrics.lineSpacing() + chrome);
}

Text InputBox::text() const {
    // The raw text keeps non-breaking spaces; only the block separators need turning back into
    // line ends.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return to_text(raw);
}

namespace {

// Raises a flag for the length of a scope.
class RaisedFlag {
  public:
    explicit RaisedFlag(bool& flag) : flag_(flag), was_(std::exchange(flag, true)) {}
    ~RaisedFlag() { flag_ = was_; }
    RaisedFlag(const RaisedFlag&) = delete;
    RaisedFlag& operator=(const RaisedFlag&) = delete;

  private:
    bool& flag_;
    bool was_;
};

} // namespace

void InputBox::set_text(const Text& text) {
    snippet_ = false;
    {
        RaisedFlag guard(programmatic_);
        setPlainText(to_qstring(text));
    }
    keep_tags_on_their_character();
}

void InputBox::insert_at_cursor(const Text& text) {
    {
        RaisedFlag guard(programmatic_);
        textCursor().insertText(to_qstring(text));
    }
    keep_tags_on_their_character();
}

void InputBox::keep_tags_on_their_character() {
    // Text typed right after a tagged character lands inside its live cursor's selection: each
    // tag goes back to the one character it starts with. A tag whose character was deleted or
    // replaced has collapsed, and goes.
    QList<QTextEdit::ExtraSelection> selections = extraSelections();
    if (selections.isEmpty()) return;
    QList<QTextEdit::ExtraSelection> kept;
    for (auto selection : selections) {
        QTextCursor& c = selection.cursor;
        if (!c.hasSelection()) continue;
        const int start = c.selectionStart();
        const int width = document()->characterAt(start).isHighSurrogate() ? 2 : 1;
        if (c.selectionEnd() - start != width) {
            c.setPosition(start);
            c.setPosition(start + width, QTextCursor::KeepAnchor);
        }
        kept.append(selection);
    }
    setExtraSelections(kept);
}

void InputBox::on_contents_change(int, int removed, int added) {
    if ((removed == 0 && added == 0) || typing_ || programmatic_) return;
    // The document is still finishing the edit here and its cursors must not change: the
    // rest waits for the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            keep_tags_on_their_character();
            emit edited_without_key();
        },
        Qt::QueuedConnection);
}

void InputBox::highlight_first_line(const std::vector<long>& columns) {
    QList<QTextEdit::ExtraSelection> selections;
    QTextBlock first = document()->firstBlock();
    const QString line = first.text();
    QTextCharFormat tag;
    tag.setBackground(Qt::yellow);
    tag.setForeground(Qt::red);
    for (long column : columns) {
        int offset = utf16_offset(line, column);
        if (offset < 0) continue;
        int width = line.at(offset).isHighSurrogate() && offset + 1 < line.size() ? 2 : 1;
        // A live cursor keeps the tag on its character while the person edits around it.
        QTextCursor cursor(document());
        cursor.setPosition(first.position() + offset);
        cursor.setPosition(first.position() + offset + width, QTextCursor::KeepAnchor);
        selections.append({cursor, tag});
    }
    setExtraSelections(selections);
}

std::vector<long> InputBox::highlighted_columns() const {
    std::vector<long> columns;
    QTextBlock first = document()->firstBlock();
    for (const auto& selection : extraSelections()) {
        const QTextCursor& c = selection.cursor;
        if (!c.hasSelection() || c.block() != first) continue;
        columns.push_back(code_point_column(first.text(), c.selectionStart() - first.position()));
    }
    return columns;
}

QAbstractItemView* InputBox::completion_popup() const { return completer_->popup(); }

void InputBox::set_formula_names(FormulaNames names) {
    highlighter_->set_names(std::make_shared<const FormulaNames>(std::move(names)));
    restyle([this] { highlighter_->rehighlight(); });
}

void InputBox::restyle(const std::function<void()>& work) {
    // Colouring marks the blocks changed in the document; the text itself is not.
    RaisedFlag guard(programmatic_);
    work();
}

void InputBox::mark_bracket_pair() {
    const QString whole = document()->toRawText();
    const std::vector<int> offsets = utf16_offsets(whole);
    const size_t cursor = code_point_at(offsets, textCursor().position());
    std::optional<std::pair<int, int>> pair;
    if (auto found = bracket_pair_at(to_text(whole), cursor))
        pair = std::pair{offsets[found->first], offsets[found->second]};
    const auto previous = highlighter_->bracket_pair();
    if (pair == previous) return;
    highlighter_->set_bracket_pair(pair);
    restyle([&] {
        for (const auto& p : {previous, pair}) {
            if (!p) continue;
            for (int at : {p->first, p->second})
                highlighter_->rehighlightBlock(document()->findBlock(at));
        }
    });
}

void InputBox::offer_completions(size_t least_letters) {
    QAbstractItemView* popup = completer_->popup();
    const QString whole = document()->toRawText();
    const std::vector<int> offsets = utf16_offsets(whole);
    const size_t cursor = code_point_at(offsets, textCursor().position());
    const Text text = to_text(whole);
    completion_start_ = name_start_before(text, cursor);
    const std::u32string_view prefix =
        std::u32string_view(text).substr(completion_start_, cursor - completion_start_);
    if (prefix.size() < least_letters) {
        popup->hide();
        return;
    }
    const std::vector<FormulaName> found = highlighter_->names().starting_with(prefix);
    if (found.empty()) {
        popup->hide();
        return;
    }
    completions_->clear();
    for (const FormulaName& name : found) {
        auto* item = new QStandardItem(to_qstring(name.description));
        item->setData(to_qstring(name.insertion), insertion_role);
        item->setEditable(false);
        completions_->appendRow(item);
    }
    QRect place = cursorRect();
    place.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() +
                   2 * popup->frameWidth());
    completer_->complete(place);
    popup->setCurrentIndex(completions_->index(0, 0));
}

void InputBox::complete_with(const QModelIndex& index) {
    const QString insertion = index.data(insertion_role).toString();
    if (insertion.isEmpty()) return;
    const std::vector<int> offsets = utf16_offsets(document()->toRawText());
    QTextCursor cursor = textCursor();
    if (completion_start_ < offsets.size())
        cursor.setPosition(offsets[completion_start_], QTextCursor::KeepAnchor);
    {
        RaisedFlag guard(typing_);
        cursor.insertText(insertion);
        setTextCursor(cursor);
    }
    keep_tags_on_their_character();
    const Text inserted = to_text(insertion);
    if (const size_t open = inserted.find(U'['); open != Text::npos)
        start_parameters(completion_start_ + open);
    // Chosen with Entrée or Tab, or by a click: the formula changed under the result.
    emit edited_by_key();
}

void InputBox::start_parameters(size_t open_bracket) {
    const std::vector<int> offsets = utf16_offsets(document()->toRawText());
    if (open_bracket >= offsets.size()) return;
    snippet_open_ = QTextCursor(document());
    snippet_open_.setPosition(offsets[open_bracket]);
    snippet_ = true;
    select_parameter(0);
}

void InputBox::select_parameter(size_t index) {
    const QString whole = document()->toRawText();
    const std::vector<int> offsets = utf16_offsets(whole);
    const auto arguments =
        call_arguments_at(to_text(whole), code_point_at(offsets, snippet_open_.position()));
    if (index >= arguments.size()) {
        snippet_ = false;
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.setPosition(offsets[arguments[index].start]);
    cursor.setPosition(offsets[arguments[index].end], QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

bool InputBox::move_between_parameters(bool forward) {
    const QString whole = document()->toRawText();
    const std::vector<int> offsets = utf16_offsets(whole);
    const auto arguments =
        call_arguments_at(to_text(whole), code_point_at(offsets, snippet_open_.position()));
    const size_t from = code_point_at(offsets, textCursor().selectionStart());
    const size_t to = code_point_at(offsets, textCursor().selectionEnd());
    size_t current = arguments.size();
    for (size_t k = 0; k < arguments.size(); ++k)
        if (arguments[k].start <= from && to <= arguments[k].end) current = k;
    if (current == arguments.size()) {
        snippet_ = false;
        return false;
    }
    if (!forward) {
        select_parameter(current == 0 ? 0 : current - 1);
    } else if (current + 1 < arguments.size()) {
        select_parameter(current + 1);
    } else {
        // Past the last parameter: after the call's "]", and the fields are done.
        QTextCursor cursor = textCursor();
        cursor.setPosition(offsets[arguments.back().end + 1]);
        setTextCursor(cursor);
        snippet_ = false;
    }
    return true;
}

QMenu* InputBox::make_context_menu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    menu->addSeparator();
    QAction* history = menu->addAction(QStringLiteral("Historique…"));
    history->setObjectName(QStringLiteral("history_action"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, &InputBox::history_requested);
    return menu;
}

void InputBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = make_context_menu(event->pos());
    menu->exec(event->globalPos());
    delete menu;
}

void InputBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    QAbstractItemView* popup = completer_->popup();
    if (enter && ctrl) {
        // Ctrl+Entrée stands for the button: no line break, and no edit of the formula.
        popup->hide();
        event->accept();
        emit evaluate_requested();
        return;
    }
    if (popup->isVisible() && key_taken_by_list(event)) return;
    if (key_taken_by_box(event, ctrl)) return;
    {
        RaisedFlag guard(typing_);
        QPlainTextEdit::keyPressEvent(event);
    }
    after_typed_key(event, ctrl);
}

bool InputBox::key_taken_by_list(QKeyEvent* event) {
    QAbstractItemView* popup = completer_->popup();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        // Left to the list, which inserts its current entry and then reports the key.
        if (popup->currentIndex().isValid()) {
            event->ignore();
            return true;
        }
        // The list open without a current entry still chooses: its first one.
        popup->hide();
        if (completions_->rowCount() > 0) {
            event->accept();
            complete_with(completions_->index(0, 0));
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // The list closes, and nothing else changes.
        event->ignore();
        return true;
    case Qt::Key_Backtab:
        // The list closes; the press still counts as one in the box.
        event->ignore();
        emit edited_by_key();
        return true;
    default:
        return false;
    }
}

bool InputBox::key_taken_by_box(QKeyEvent* event, bool ctrl) {
    const int key = event->key();
    if (ctrl && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        event->accept();
        emit history_step_requested(key == Qt::Key_Up ? 1 : -1);
        return true;
    }
    if (snippet_ && key == Qt::Key_Escape) {
        snippet_ = false;
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
        event->accept();
        return true;
    }
    if (snippet_ && !ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
        move_between_parameters(key == Qt::Key_Tab &&
                                !event->modifiers().testFlag(Qt::ShiftModifier))) {
        event->accept();
        emit edited_by_key();
        return true;
    }
    if (ctrl && key == Qt::Key_Space) {
        event->accept();
        offer_completions(0);
        emit edited_by_key();
        return true;
    }
    return false;
}

void InputBox::after_typed_key(QKeyEvent* event, bool ctrl) {
    const int key = event->key();
    QAbstractItemView* popup = completer_->popup();
    keep_tags_on_their_character();
    // A letter typed, or one taken back while the list is open, changes what is offered.
    const QString typed = event->text();
    const bool word_key = !typed.isEmpty() && !ctrl &&
                          (typed.at(0).isLetterOrNumber() || typed.at(0) == QLatin1Char('_'));
    const bool open = popup->isVisible();
    if (word_key)
        offer_completions(open ? 1 : letters_before_offer);
    else if (open && key == Qt::Key_Backspace)
        offer_completions(1);
    else if (open)
        popup->hide();
    // Ctrl+Tab leaves the box, as in other editors where Tab itself is typed; the press keeps
    // its effect on the result line like any other key.
    if (ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab))
        QWidget::focusNextPrevChild(key == Qt::Key_Tab &&
                                    !event->modifiers().testFlag(Qt::ShiftModifier));
    if (!is_ignored_key(key)) emit edited_by_key();
}

void InputBox::inputMethodEvent(QInputMethodEvent* event) {
    // Dead keys and compose sequences reach the box as committed text rather than key presses.
    const bool typed = !event->commitString().isEmpty();
    {
        RaisedFlag guard(typing_);
        QPlainTextEdit::inputMethodEvent(event);
    }
    keep_tags_on_their_character();
    if (typed) emit edited_by_key();
}

} // namespace orv
