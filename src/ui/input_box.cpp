#include "ui/input_box.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>

#include <utility>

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
    connect(document(), &QTextDocument::contentsChange, this, &InputBox::on_contents_change);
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

void InputBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers().testFlag(Qt::ControlModifier)) {
        // Ctrl+Entrée stands for the button: no line break, and no edit of the formula.
        event->accept();
        emit evaluate_requested();
        return;
    }
    {
        RaisedFlag guard(typing_);
        QPlainTextEdit::keyPressEvent(event);
    }
    keep_tags_on_their_character();
    // Ctrl+Tab leaves the box, as in other editors where Tab itself is typed; the press keeps
    // its effect on the result line like any other key.
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab))
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                    !event->modifiers().testFlag(Qt::ShiftModifier));
    if (!is_ignored_key(event->key())) emit edited_by_key();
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
