#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/invariant.h"
#include "fec/packed_vectors.h"

// The entries table `multifec`: one typed column per name, a missing-value mask, texts
// dictionary-encoded. Tens of millions of lines must fit, so nothing here is per-line objects.

namespace orv {

enum class CellKind : uint8_t { Missing, String, Number, Whole, Date };

// One cell as read from a column. Texts are UTF-8 and point into the column's dictionary; dates
// are days since 1970-01-01 (proleptic Gregorian).
struct Cell {
    CellKind kind = CellKind::Missing;
    std::string_view text;
    double number = 0;
    int64_t whole = 0;
    int32_t date = 0;
};

// Every distinct text of one column, stored once; a code is its index.
class Dictionary {
  public:
    uint32_t intern(std::string_view s) { return intern(s, hash(s)); }
    // The same with the text's hash already known.
    uint32_t intern(std::string_view s, uint64_t h);
    static uint64_t hash(std::string_view s);
    // Asks the processor for the index slot a lookup of `h` starts at, ahead of the lookup.
    void prefetch(uint64_t h) const {
        if (!slots_.empty()) __builtin_prefetch(slots_.data() + (h & (slots_.size() - 1)));
    }
    std::string_view at(uint32_t code) const {
        ORV_ASSERT(code < size());
        return {bytes_.data() + offsets_[code], offsets_[code + 1] - offsets_[code]};
    }
    uint32_t size() const { return static_cast<uint32_t>(offsets_.size() - 1); }
    // Every text, end to end.
    std::string_view all_bytes() const { return bytes_; }
    size_t memory_bytes() const;
    void shrink();
    // A dictionary over texts known to be distinct, laid end to end; its hash index is only
    // built if a text is ever looked up.
    static Dictionary from_parts(std::string bytes, std::vector<uint64_t> offsets);
    // Room for `count` texts without growing the index on the way.
    void reserve(size_t count);
    // Every text of `other` interned, in order: its codes here, by its codes.
    std::vector<uint32_t> intern_all(const Dictionary& other);

  private:
    void grow_slots();
    std::string bytes_;
    std::vector<uint64_t> offsets_{0};
    // Open addressing: the hash's upper half, then code + 1 in the lower; 0 when free.
    std::vector<uint64_t> slots_;
    size_t reserved_ = 0;
};

// A column holds cells of one kind; a cell of another kind (a calendar date appended under a
// text-date column, say) turns it mixed, and a tag per line then tells each cell's kind.
class Column {
  public:
    Column(std::string name, CellKind kind) : name_(std::move(name)), kind_(kind) {}

    const std::string& name() const { return name_; }
    CellKind kind() const { return kind_; } // the first kind the column held
    bool mixed() const { return !tags_.empty(); }
    size_t size() const { return rows_; }

    bool is_missing(size_t row) const {
        return !missing_.empty() && (missing_[row >> 6] >> (row & 63) & 1);
    }
    // False only when no cell is missing; true may still mean none is.
    bool may_miss() const { return !missing_.empty(); }
    Cell cell(size_t row) const;
    CellKind kind_at(size_t row) const {
        if (is_missing(row)) return CellKind::Missing;
        return tags_.empty() ? kind_ : static_cast<CellKind>(tags_[row]);
    }

    // Fast readers for unmixed columns; the caller checks the kind and the mask.
    uint32_t code(size_t row) const {
        const uint32_t c = codes_.get(row);
        ORV_ASSERT(c < dict_.size() || kind_at(row) != CellKind::String);
        return c;
    }
    const Dictionary& dictionary() const { return dict_; }
    // The codes of `n` lines from `first` on, and which of 64 lines from `first` (a multiple of
    // 64) are missing, one bit each: for readers of whole blocks of lines.
    void codes(size_t first, size_t n, uint32_t* out) const { codes_.get_run(first, n, out); }
    uint64_t missing_word(size_t first) const {
        ORV_ASSERT(first % 64 == 0);
        return missing_.empty() ? 0 : missing_[first >> 6];
    }
    double number(size_t row) const { return numbers_.get(row); }
    int64_t whole(size_t row) const { return wholes_.get(row); }
    int32_t date(size_t row) const { return dates_[row]; }
    // Every line's number (or whole number), read with [row] as number() and whole() read it.
    const NumberVector& numbers() const { return numbers_; }
    const IntVector& wholes() const { return wholes_; }

    void push_missing();
    void push_text(std::string_view utf8);
    void push_code(uint32_t code); // a code of this column's dictionary
    void push_number(double d);
    void push_whole(int64_t v);
    void push_date(int32_t days);
    void push_cell(const Cell& c);
    void push_missing_run(size_t n);
    uint32_t intern(std::string_view utf8) { return dict_.intern(utf8); }

    // Bulk builders for the loader: the vector becomes the column's storage.
    static Column of_numbers(std::string name, NumberVector v, std::vector<uint64_t> miss);
    static Column of_wholes(std::string name, IntVector v, std::vector<uint64_t> miss);
    static Column of_codes(std::string name, Dictionary dict, CodeVector codes,
                           std::vector<uint64_t> miss);

    void reserve(size_t n);
    void truncate(size_t n);
    // Keeps the rows whose flag is set, in order, and drops texts no row uses any more.
    void keep_rows(const std::vector<uint8_t>& keep, size_t kept);
    void shrink();
    size_t memory_bytes() const;

    // Appends every cell of `other` (same name), keeping kinds and translating text codes.
    void append_column(const Column& other);

  private:
    void set_missing_bit(size_t row);
    void ensure_mask(size_t rows);
    void become_mixed();
    void push_placeholder(CellKind except);

    std::string name_;
    CellKind kind_;
    size_t rows_ = 0;
    std::vector<uint64_t> missing_; // empty while no cell is missing
    std::vector<uint8_t> tags_;     // empty unless mixed
    Dictionary dict_;
    CodeVector codes_;
    NumberVector numbers_;
    IntVector wholes_;
    std::vector<int32_t> dates_;
};

class FecTable {
  public:
    size_t rows() const { return rows_; }
    const std::vector<Column>& columns() const { return columns_; }
    std::vector<Column>& columns() { return columns_; }
    const Column* find(std::string_view name) const;
    bool empty() const { return rows_ == 0; }

    // Lines of `other` after ours; columns we lack are added at the end, cells a line does not
    // carry are missing. All or nothing: a failure (memory) leaves this table as it was.
    void append(FecTable&& other);
    void add_column(Column c); // a column of rows() cells
    void set_rows(size_t n) { rows_ = n; }
    void keep_rows(const std::vector<uint8_t>& keep);
    void clear() {
        columns_.clear();
        rows_ = 0;
    }
    void shrink();
    // Bytes the table holds, texts included.
    size_t memory_bytes() const;

  private:
    std::vector<Column> columns_;
    size_t rows_ = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int32_t days_from_civil(int y, unsigned m, unsigned d);
void civil_from_days(int32_t z, int& y, unsigned& m, unsigned& d);
inline int weekday_monday0(int32_t z) { return static_cast<int>(((z % 7) + 7 + 3) % 7); }

} // namespace orv
