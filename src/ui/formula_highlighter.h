#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <memory>
#include <optional>

#include "session/formula_language.h"

// The formula box's colours.
namespace orv {

// Colours the formula box from the language's own reading of each line, and marks a bracket
// under the cursor together with its pair.
class FormulaHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

  public:
    explicit FormulaHighlighter(QTextDocument* document);

    // Takes effect at the next highlighting pass; the caller decides when to redo the blocks.
    void set_names(std::shared_ptr<const FormulaNames> names) { names_ = std::move(names); }
    const FormulaNames& names() const { return *names_; }
    // Document positions of the two brackets to mark, or none.
    void set_bracket_pair(std::optional<std::pair<int, int>> pair) { pair_ = pair; }
    std::optional<std::pair<int, int>> bracket_pair() const { return pair_; }

    static QTextCharFormat format_of(TokenKind kind);
    // Laid over the bracket's own format.
    static QTextCharFormat matching_bracket_format();

  protected:
    void highlightBlock(const QString& text) override;

  private:
    std::shared_ptr<const FormulaNames> names_ = std::make_shared<FormulaNames>();
    std::optional<std::pair<int, int>> pair_;
};

} // namespace orv
