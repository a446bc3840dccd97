#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fec/export/table_text.h"

// How the table text form writes each column, settled once before its lines: every text
// column's dictionary encoded as the output writes it, and every column's way of writing its
// cells.

namespace orv::table_text {

// A cell longer than this goes out in pieces of this size, the stop asked between them: a query
// can make a cell of hundreds of megabytes, seconds of writing.
inline constexpr size_t cell_piece_bytes = size_t(1) << 20;
// Room kept past what is written, for the fixed-size copies of copy_padded.
inline constexpr size_t slack = 32;

// The bytes of every text of a column as the output writes them, computed once per distinct text
// rather than once per line, with the room past the last one that copy_padded reads.
struct EncodedTexts {
    std::string bytes;
    std::vector<uint64_t> offsets{0};
    // 1 when the text is encoded as it is written instead: it cannot be encoded (the writing then
    // says where), or it is a large cell, which is not worth holding twice.
    std::vector<uint8_t> bad;
    bool any_bad = false;
    size_t longest = 0;
    // Each text is followed by what ends its cell: the separator, or the line's end.
    size_t tail_length = 0;
    // The text alone.
    std::string_view at(uint32_t code) const {
        return {bytes.data() + offsets[code], offsets[code + 1] - offsets[code] - tail_length};
    }
};

// Each text column's dictionary encoded once, so that a line copies its cells' bytes.
std::vector<EncodedTexts> encoded_dictionaries(const std::vector<Column>& columns,
                                               const TableTextOptions& options);

// How a column's cells are written: most straight from the column's storage; a mixed column, or
// texts that cannot all be copied from their encoded dictionary, one cell at a time.
// Columns whose every cell is the same text, side by side, are one piece of the line: a FEC's
// identification columns, its year, and columns left empty, are a fifth of a line's cells.
enum class Way : uint8_t { Texts, Numbers, Wholes, Dates, Cells, Same };

struct ColumnWay {
    const Column* column = nullptr;
    Way way = Way::Cells;
    char mark = '.'; // a number's decimal mark
    const EncodedTexts* encoded = nullptr;
    // What ends the cell, with the room copy_padded reads past it.
    char end[slack] = {};
    uint32_t end_length = 0;
    // Way::Same: the cells' bytes and their ends, with the room copy_padded reads past them.
    std::string same;
};

// Every column's way, neighbouring columns whose cells never vary joined into one, and the most
// bytes a line takes outside its cells written one at a time.
std::vector<ColumnWay> column_ways(const std::vector<Column>& columns,
                                   const std::vector<EncodedTexts>& encoded,
                                   const std::vector<uint8_t>& comma,
                                   const TableTextOptions& options, size_t& line_bound);

} // namespace orv::table_text
