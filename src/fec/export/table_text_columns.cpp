#include "fec/export/table_text_columns.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/unicode.h"

namespace orv::table_text {

namespace {

// A text column whose longest text is longer than this is written cell by cell, so that a line's
// room stays small.
constexpr size_t longest_copied = size_t(64) << 10;

// The output's bytes of a text (encoded, quoted when needed) after `out`; false, with the
// character in `bad`, when it cannot be encoded.
bool encode_text(std::string_view utf8, const TableTextOptions& options, std::string& out,
                 std::string& bad) {
    if (!options.latin1 || is_ascii(utf8)) {
        put_text_field(out, utf8, options.separator);
        return true;
    }
    auto latin = utf8_to_latin1(utf8, &bad);
    if (!latin) return false;
    put_text_field(out, *latin, options.separator);
    return true;
}

// What ends the `k`th cell of a line: the separator, or the line's end after the last.
std::string_view cell_end(size_t k, size_t columns, const char& separator) {
    return k + 1 < columns ? std::string_view(&separator, 1) : std::string_view("\r\n");
}

} // namespace

std::vector<EncodedTexts> encoded_dictionaries(const std::vector<Column>& columns,
                                               const TableTextOptions& options) {
    std::vector<EncodedTexts> encoded(columns.size());
    std::string bad;
    for (size_t k = 0; k < columns.size(); ++k) {
        const Column& col = columns[k];
        if (col.mixed() || col.kind() != CellKind::String) continue;
        const Dictionary& dict = col.dictionary();
        EncodedTexts& e = encoded[k];
        e.offsets.reserve(dict.size() + 1);
        e.bad.assign(dict.size(), 0);
        // The texts' own length and their ends: the bytes grow only for quoted texts.
        size_t total = slack;
        for (uint32_t c = 0; c < dict.size(); ++c) total += dict.at(c).size() + 2;
        e.bytes.reserve(total);
        const std::string_view end = cell_end(k, columns.size(), options.separator);
        e.tail_length = end.size();
        for (uint32_t c = 0; c < dict.size(); ++c) {
            const std::string_view text = dict.at(c);
            if (text.size() > cell_piece_bytes || !encode_text(text, options, e.bytes, bad)) {
                e.bad[c] = 1;
                e.any_bad = true;
            }
            e.bytes.append(end);
            e.longest = std::max<size_t>(e.longest, e.bytes.size() - e.offsets.back());
            e.offsets.push_back(e.bytes.size());
        }
        e.bytes.append(slack, '\0');
    }
    return encoded;
}

namespace {

// The bytes, end included, that every cell of a column copied from its storage gives; nothing
// when they differ or cannot be told without reading the cells.
std::optional<std::string_view> same_bytes(const ColumnWay& cw) {
    const Column& col = *cw.column;
    if (col.mixed()) return std::nullopt;
    if (col.kind() == CellKind::Missing || (cw.way == Way::Texts && col.dictionary().size() == 0))
        return std::string_view(cw.end, cw.end_length);
    if (cw.way == Way::Texts && col.dictionary().size() == 1 && !col.may_miss())
        return std::string_view(cw.encoded->bytes.data(), cw.encoded->offsets[1]);
    return std::nullopt;
}

// Neighbouring columns whose cells never vary become one way, which writes them in one copy.
std::vector<ColumnWay> joined_same(std::vector<ColumnWay> ways) {
    std::vector<ColumnWay> joined;
    joined.reserve(ways.size());
    for (ColumnWay& cw : ways) {
        const std::optional<std::string_view> bytes = same_bytes(cw);
        if (!bytes) {
            joined.push_back(std::move(cw));
            continue;
        }
        if (joined.empty() || joined.back().way != Way::Same) {
            cw.way = Way::Same;
            joined.push_back(std::move(cw));
        }
        joined.back().same += *bytes;
    }
    for (ColumnWay& cw : joined)
        if (cw.way == Way::Same) cw.same.append(slack, '\0');
    return joined;
}

} // namespace

std::vector<ColumnWay> column_ways(const std::vector<Column>& columns,
                                   const std::vector<EncodedTexts>& encoded,
                                   const std::vector<uint8_t>& comma,
                                   const TableTextOptions& options, size_t& line_bound) {
    std::vector<ColumnWay> ways(columns.size());
    line_bound = 2 + columns.size();
    for (size_t k = 0; k < columns.size(); ++k) {
        ColumnWay& cw = ways[k];
        const Column& col = columns[k];
        cw.column = &col;
        cw.encoded = &encoded[k];
        cw.mark = comma[k] ? ',' : '.';
        const std::string_view end = cell_end(k, columns.size(), options.separator);
        std::memcpy(cw.end, end.data(), end.size());
        cw.end_length = static_cast<uint32_t>(end.size());
        if (col.mixed()) continue;
        switch (col.kind()) {
        case CellKind::String:
            if (encoded[k].any_bad || encoded[k].longest > longest_copied) continue;
            cw.way = Way::Texts;
            line_bound += encoded[k].longest;
            break;
        case CellKind::Number:
            cw.way = Way::Numbers;
            line_bound += 32;
            break;
        case CellKind::Whole:
            cw.way = Way::Wholes;
            line_bound += 21;
            break;
        case CellKind::Date:
            cw.way = Way::Dates;
            line_bound += 16;
            break;
        case CellKind::Missing:
            break;
        }
    }
    ways = joined_same(std::move(ways));
    for (const ColumnWay& cw : ways)
        if (cw.way == Way::Same) line_bound += cw.same.size();
    return ways;
}

} // namespace orv::table_text
