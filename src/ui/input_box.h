#pragma once

#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <vector>

#include "engine/value.h"
#include "session/formula_language.h"

// The formula box: its keys, its completion list and its parameter fields.
class QAbstractItemView;
class QCompleter;
class QMenu;
class QStandardItemModel;

namespace orv {

class FormulaHighlighter;

// Keys that move the cursor or only modify others: they leave the result line as it is.
bool is_ignored_key(int qt_key);

// The five-line formula box: its text as the core reads it, the "error" highlight, and the key
// presses that make the shown result stale.
class InputBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit InputBox(QWidget* parent = nullptr);

    Text text() const;
    void set_text(const Text& text);
    void insert_at_cursor(const Text& text);

    // Removes the "error" highlight, then tags the character at each column of the first line;
    // columns count code points from 0, and one at or past the end of that line tags nothing.
    void highlight_first_line(const std::vector<long>& columns);
    // Code-point columns of the first line that carry the highlight, for checks and tests.
    std::vector<long> highlighted_columns() const;

    // The names the colours and the completion know; the box is coloured again with them.
    void set_formula_names(FormulaNames names);
    FormulaHighlighter* highlighter() const { return highlighter_; }
    // The completion list, shown as a name's first letters are typed or on Ctrl+Espace.
    QAbstractItemView* completion_popup() const;
    // The box's context menu: the editing entries, then "Historique…". The caller owns it.
    QMenu* make_context_menu(const QPoint& position);
    // Whether Tab and Maj+Tab move between the parameters of an inserted call.
    bool in_parameters() const { return snippet_; }

  signals:
    // Any key press that is not ignored, once the key has taken effect.
    void edited_by_key();
    // A change of the text made another way than by a key press: the context menu (paste,
    // undo, delete), a drop. The program's own insertions do not send it.
    void edited_without_key();
    void evaluate_requested();
    // Ctrl+H is the window's; the context menu asks for the same window.
    void history_requested();
    // Ctrl+Haut (1, an older request) or Ctrl+Bas (-1, a newer one).
    void history_step_requested(int older);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // The steps of a key press: true when the key was taken there and goes no further.
    bool key_taken_by_list(QKeyEvent* event);
    bool key_taken_by_box(QKeyEvent* event, bool ctrl);
    void after_typed_key(QKeyEvent* event, bool ctrl);
    void on_contents_change(int position, int removed, int added);
    void keep_tags_on_their_character();
    // Offers the names that begin with the one being typed, when it has at least that many
    // letters: two as one types, none when Ctrl+Espace asks for the list.
    void offer_completions(size_t least_letters);
    void complete_with(const QModelIndex& index);
    void mark_bracket_pair();
    // After a call is inserted, its parameter names are fields to fill, as in code editors: the
    // first is selected, Tab and Maj+Tab go from one to the next, Tab on the last leaves the
    // call, Échap leaves the text as it is.
    void start_parameters(size_t open_bracket);
    void select_parameter(size_t index);
    // False when the cursor has left the call, which ends the fields.
    bool move_between_parameters(bool forward);
    // Colours blocks again without the change counting as an edit of the formula.
    void restyle(const std::function<void()>& work);

    // Set while a change comes from a key press or from the program itself, which have their
    // own rules.
    bool typing_ = false;
    bool programmatic_ = false;

    FormulaHighlighter* highlighter_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStandardItemModel* completions_ = nullptr;
    // Where the name being completed starts, in code points.
    size_t completion_start_ = 0;
    // The "[" of the call whose parameters Tab moves between, while `snippet_` is set.
    bool snippet_ = false;
    QTextCursor snippet_open_;
};

} // namespace orv
