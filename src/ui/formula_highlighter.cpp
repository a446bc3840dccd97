/*
 * Colours a formula as it is edited, one text block at a time. Each block is split into tokens by
 * formula_tokens, and each token gets the format of its kind. The block state carries an unclosed
 * text over to the next block, and the pair of matching brackets is painted last, over the token
 * colours.
 */
#include "ui/formula_highlighter.h"

#include <QTextDocument>

#include <vector>

#include "ui/qt_text.h"

namespace orv {

namespace {

// Block state of a line that ends inside an open text. Qt gives -1 before the first block, which
// therefore starts outside.
constexpr int inside_text = 1;

QTextCharFormat coloured(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat f;
    f.setForeground(colour);
    if (bold) f.setFontWeight(QFont::Bold);
    if (italic) f.setFontItalic(true);
    return f;
}

} // namespace

FormulaHighlighter::FormulaHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

QTextCharFormat FormulaHighlighter::format_of(TokenKind kind) {
    switch (kind) {
    case TokenKind::builtin:
        return coloured(QColor(0x00, 0x33, 0x99), true);
    case TokenKind::user_function:
        return coloured(QColor(0x80, 0x00, 0x80), true);
    case TokenKind::constant:
        return coloured(QColor(0x00, 0x70, 0x70));
    case TokenKind::unknown_name:
        return coloured(QColor(0x40, 0x40, 0x40));
    case TokenKind::number:
        return coloured(QColor(0xA0, 0x50, 0x00));
    case TokenKind::text:
        return coloured(QColor(0x00, 0x80, 0x00));
    case TokenKind::separator:
        return coloured(QColor(0xC0, 0x00, 0x00), true);
    case TokenKind::comment:
        return coloured(QColor(0x80, 0x80, 0x80), false, true);
    case TokenKind::bracket:
        return coloured(QColor(0x55, 0x55, 0x55), true);
    }
    return {};
}

QTextCharFormat FormulaHighlighter::matching_bracket_format() {
    QTextCharFormat f = format_of(TokenKind::bracket);
    f.setBackground(QColor(0xB4, 0xE0, 0xFF));
    return f;
}

void FormulaHighlighter::highlightBlock(const QString& line) {
    // The language counts code points, the document UTF-16 units.
    std::vector<int> unit_of;
    // Entry n is the UTF-16 position of code point n. For "a😀b" the entries are 0, 1, 3 and the
    // final 4, so a token at 1 of length 1 covers units 1 and 2.
    unit_of.reserve(static_cast<std::size_t>(line.size()) + 1);
    for (int k = 0; k < line.size(); ++k)
        if (!line.at(k).isLowSurrogate()) unit_of.push_back(k);
    // The extra entry lets a token that reaches the end of the line look up its end.
    unit_of.push_back(static_cast<int>(line.size()));

    const FormulaTokens tokens =
        formula_tokens(to_text(line), *names_, previousBlockState() == inside_text);
    for (const FormulaToken& t : tokens.tokens) {
        const int from = unit_of[t.start];
        setFormat(from, unit_of[t.start + t.length] - from, format_of(t.kind));
    }
    // When this state changes, Qt highlights the next block again, so opening or closing a text
    // recolours the lines after it.
    setCurrentBlockState(tokens.open_text ? inside_text : 0);

    if (!pair_) return;
    const int start = currentBlock().position();
    // The pair holds positions in the whole document, and its brackets may be in different blocks:
    // each block paints only those that fall within it.
    for (int at : {pair_->first, pair_->second})
        if (at >= start && at < start + line.size())
            setFormat(at - start, 1, matching_bracket_format());
}

} // namespace orv
