/*
 * Holds a table in memory column by column, with a column's repeated texts kept once in its
 * dictionary and its missing cells marked in a bit mask. Cells enter a column through its push
 * methods; when a second kind arrives, the column gets a tag per line and a slot in every store.
 * Whole columns can also be joined, cut short or filtered by line, and the table matches columns
 * by name when it joins another table. The calendar functions at the end convert between dates and
 * day counts and use no table.
 */
#include "fec/fec_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orv {

namespace {

// Rounds up: 64 rows need one word, 65 need two and 0 need none.
size_t mask_words(size_t rows) { return (rows + 63) / 64; }

} // namespace

// ---- Dictionary -------------------------------------------------------------------------------

// Eight bytes at a time: labels of thirty characters and more are common.
uint64_t Dictionary::hash(std::string_view s) {
    // The length goes into the seed because the tail is padded with zero bytes: "a" and "a"
    // followed by a zero byte would otherwise hash alike.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const char* p = s.data();
    size_t n = s.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    uint64_t w = 0;
    // An empty view may have no data pointer at all, and memcpy from null is undefined even for
    // zero bytes.
    if (n) std::memcpy(&w, p, n);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    // A multiplication carries only upwards, so the high bits are folded back into the low ones,
    // which choose the slot.
    return h ^ (h >> 29);
}

// Leaves the index unbuilt: the first intern finds too few slots and has grow_slots hash the
// texts.
Dictionary Dictionary::from_parts(std::string bytes, std::vector<uint64_t> offsets) {
    Dictionary d;
    d.bytes_ = std::move(bytes);
    d.offsets_ = std::move(offsets);
    return d;
}

// `count` is the total number of texts expected, not the number to add. With 100 texts in 2,000
// bytes, reserve(500) asks for 20 * 500 = 10,000 bytes.
void Dictionary::reserve(size_t count) {
    offsets_.reserve(count + 1);
    // The texts to come as long as those so far: growing the bytes would copy them again and again.
    if (size() > 0) bytes_.reserve(bytes_.size() / size() * count);
    if (slots_.size() >= count * 2) return;
    reserved_ = count;
    grow_slots();
}

namespace {

// `each(code, hash)` for every text of `d` in order, the slot of `slots` (a table of mask + 1) that
// each hash starts at asked for a few texts ahead: past a few thousand texts an index no longer
// fits the processor's caches, and each lookup would otherwise wait for its slot.
template <class Each>
void each_hashed_ahead(const Dictionary& d, const uint64_t* slots, size_t mask, Each each) {
    constexpr uint32_t ahead = 8;
    uint64_t hashes[ahead];
    const uint32_t count = d.size();
    for (uint32_t code = 0; code < std::min(ahead, count); ++code) {
        hashes[code] = Dictionary::hash(d.at(code));
        __builtin_prefetch(slots + (hashes[code] & mask));
    }
    for (uint32_t code = 0; code < count; ++code) {
        // The hashes form a ring: entry code % 8 is read first, then refilled for the text eight
        // places on. At code 3, entry 3 is taken and then holds the hash of text 11.
        const uint64_t h = hashes[code % ahead];
        if (code + ahead < count) {
            hashes[code % ahead] = Dictionary::hash(d.at(code + ahead));
            __builtin_prefetch(slots + (hashes[code % ahead] & mask));
        }
        each(code, h);
    }
}

} // namespace

// Returns, for each code of `other`, the code of the same text here; texts already known keep
// their code.
std::vector<uint32_t> Dictionary::intern_all(const Dictionary& other) {
    // Sized once for both: growing the index text by text would rehash it again and again.
    reserve(size() + other.size());
    std::vector<uint32_t> codes(other.size());
    // The slot address and the mask must stay good for the whole pass. The reserve above leaves
    // two slots per text even if the two dictionaries share none, so intern does not replace the
    // index meanwhile.
    each_hashed_ahead(other, slots_.data(), slots_.size() - 1,
                      [&](uint32_t code, uint64_t h) { codes[code] = intern(other.at(code), h); });
    return codes;
}

void Dictionary::grow_slots() {
    // The size stays a power of two, since `h & (n - 1)` stands for the remainder. With 16 slots,
    // the ninth text asks for 18 and the index goes to 32.
    size_t n = slots_.empty() ? 16 : slots_.size() * 2;
    while (n < (std::max(size_t(size()), reserved_) + 1) * 2) n *= 2;
    std::vector<uint64_t> fresh(n, 0);
    // The texts are already distinct, so each one takes the first free slot without being
    // compared.
    each_hashed_ahead(*this, fresh.data(), n - 1, [&](uint32_t code, uint64_t h) {
        size_t i = h & (n - 1);
        while (fresh[i]) i = (i + 1) & (n - 1);
        // The high half keeps the hash's upper 32 bits, the low half the code plus one, so that 0
        // can mean a free slot even for code 0.
        fresh[i] = (h & 0xFFFFFFFF00000000ull) | (code + 1);
    });
    slots_.swap(fresh);
}

uint32_t Dictionary::intern(std::string_view s, uint64_t h) {
    // At least half the slots stay free, which also guarantees that the probe below ends.
    if ((size() + 1) * 2 > slots_.size()) grow_slots();
    size_t mask = slots_.size() - 1;
    const uint64_t tag = h & 0xFFFFFFFF00000000ull;
    size_t i = h & mask;
    while (uint64_t slot = slots_[i]) {
        uint32_t code = static_cast<uint32_t>(slot) - 1;
        // The hash bits are compared first, so a text is read only when they agree. The text still
        // decides, as two texts can share those bits.
        if ((slot & 0xFFFFFFFF00000000ull) == tag && at(code) == s) return code;
        i = (i + 1) & mask;
    }
    // Codes must stay below UINT32_MAX: a slot stores code + 1 in 32 bits, and Column::keep_rows
    // uses UINT32_MAX for a text with no new code yet.
    if (size() == UINT32_MAX - 1) throw std::length_error("dictionnaire plein");
    uint32_t code = size();
    bytes_.append(s);
    // The end of this text is where the next one starts, so one offset per text is enough.
    offsets_.push_back(bytes_.size());
    slots_[i] = tag | (code + 1);
    return code;
}

size_t Dictionary::memory_bytes() const {
    return bytes_.capacity() + offsets_.capacity() * sizeof(uint64_t) +
           slots_.capacity() * sizeof(uint64_t);
}

void Dictionary::shrink() {
    bytes_.shrink_to_fit();
    offsets_.shrink_to_fit();
    // The index costs 16 bytes or more per text; a later lookup builds it again.
    std::vector<uint64_t>().swap(slots_);
    // A reservation left in place would make the next grow_slots build an index of the old size.
    reserved_ = 0;
}

// ---- Column -----------------------------------------------------------------------------------

Cell Column::cell(size_t row) const {
    Cell c;
    c.kind = kind_at(row);
    // Only the field that goes with the kind is set, so a reader must look at `kind` first.
    switch (c.kind) {
    case CellKind::Missing:
        break;
    case CellKind::String:
        c.text = dict_.at(codes_.get(row));
        break;
    case CellKind::Number:
        c.number = numbers_.get(row);
        break;
    case CellKind::Whole:
        c.whole = wholes_.get(row);
        break;
    case CellKind::Date:
        c.date = dates_[row];
        break;
    }
    return c;
}

// The mask stays empty while nothing is missing; once it exists, the pushes extend it along with
// the rows.
void Column::ensure_mask(size_t rows) {
    if (missing_.size() < mask_words(rows)) missing_.resize(mask_words(rows), 0);
}

void Column::set_missing_bit(size_t row) {
    ensure_mask(row + 1);
    // Row 70 is bit 6 of word 1.
    missing_[row >> 6] |= uint64_t(1) << (row & 63);
}

// Every storage of a mixed column keeps one slot per line, so a row indexes them all alike.
void Column::push_placeholder(CellKind except) {
    // Without tags only the store of the column's own kind is in use, so it alone gets a slot.
    if (tags_.empty()) {
        switch (kind_) {
        case CellKind::String:
            codes_.push(0);
            break;
        case CellKind::Number:
            numbers_.push(0);
            break;
        case CellKind::Whole:
            wholes_.push(0);
            break;
        case CellKind::Date:
            dates_.push_back(0);
            break;
        case CellKind::Missing:
            break;
        }
        return;
    }
    // `except` names the store the caller fills itself. push_missing passes Missing, so all four
    // stores get a slot.
    if (except != CellKind::String) codes_.push(0);
    if (except != CellKind::Number) numbers_.push(0);
    if (except != CellKind::Whole) wholes_.push(0);
    if (except != CellKind::Date) dates_.push_back(0);
}

void Column::become_mixed() {
    if (!tags_.empty()) return;
    // Earlier missing lines are tagged with the old kind too; their bit in the mask still marks
    // them as missing.
    tags_.assign(rows_, static_cast<uint8_t>(kind_));
    if (kind_ != CellKind::String) codes_.resize(rows_);
    if (kind_ != CellKind::Number) numbers_.resize(rows_);
    if (kind_ != CellKind::Whole) wholes_.resize(rows_);
    if (kind_ != CellKind::Date) dates_.resize(rows_, 0);
}

void Column::push_missing() {
    // A column without a kind becomes a text column at its first missing cell, so a number pushed
    // afterwards makes it mixed.
    if (kind_ == CellKind::Missing) kind_ = CellKind::String;
    push_placeholder(CellKind::Missing);
    if (!tags_.empty()) tags_.push_back(static_cast<uint8_t>(kind_));
    // The bit is set while rows_ is still the index of the new line.
    set_missing_bit(rows_);
    ++rows_;
}

void Column::push_missing_run(size_t n) {
    for (size_t i = 0; i < n; ++i) push_missing();
}

// The column must turn mixed before anything is stored: become_mixed fills the other stores up to
// rows_, which still counts only the earlier lines. The placeholders and STORE then add one slot
// to each store. A number column with two lines that receives a text ends with tags Number,
// Number, String, codes 0, 0, code and numbers a, b, 0.
#define ORV_PUSH_KIND(KIND, STORE)                                                                 \
    if (kind_ == CellKind::Missing) kind_ = KIND;                                                  \
    if (kind_ != KIND) become_mixed();                                                             \
    if (!tags_.empty()) {                                                                          \
        push_placeholder(KIND);                                                                    \
        tags_.push_back(static_cast<uint8_t>(KIND));                                               \
    }                                                                                              \
    STORE;                                                                                         \
    if (!missing_.empty()) ensure_mask(rows_ + 1);                                                 \
    ++rows_;

// The code must belong to this column's own dictionary.
void Column::push_code(uint32_t code) { ORV_PUSH_KIND(CellKind::String, codes_.push(code)) }
void Column::push_text(std::string_view utf8) { push_code(dict_.intern(utf8)); }
void Column::push_number(double d) { ORV_PUSH_KIND(CellKind::Number, numbers_.push(d)) }
void Column::push_whole(int64_t v) { ORV_PUSH_KIND(CellKind::Whole, wholes_.push(v)) }
void Column::push_date(int32_t days) { ORV_PUSH_KIND(CellKind::Date, dates_.push_back(days)) }

#undef ORV_PUSH_KIND

void Column::push_cell(const Cell& c) {
    switch (c.kind) {
    case CellKind::Missing:
        push_missing();
        break;
    // The text is interned afresh, since a code from another column's dictionary means nothing
    // here.
    case CellKind::String:
        push_text(c.text);
        break;
    case CellKind::Number:
        push_number(c.number);
        break;
    case CellKind::Whole:
        push_whole(c.whole);
        break;
    case CellKind::Date:
        push_date(c.date);
        break;
    }
}

// The row count comes from the values. `miss` holds one bit per row, lowest bit first, or is empty
// when no cell is missing.
Column Column::of_numbers(std::string name, NumberVector v, std::vector<uint64_t> miss) {
    Column c(std::move(name), CellKind::Number);
    c.rows_ = v.size();
    c.numbers_ = std::move(v);
    c.missing_ = std::move(miss);
    return c;
}

Column Column::of_wholes(std::string name, IntVector v, std::vector<uint64_t> miss) {
    Column c(std::move(name), CellKind::Whole);
    c.rows_ = v.size();
    c.wholes_ = std::move(v);
    c.missing_ = std::move(miss);
    return c;
}

// The code of each line that is not missing must be that of a text in `dict`.
Column Column::of_codes(std::string name, Dictionary dict, CodeVector codes,
                        std::vector<uint64_t> miss) {
    Column c(std::move(name), CellKind::String);
    c.rows_ = codes.size();
    c.dict_ = std::move(dict);
    c.codes_ = std::move(codes);
    c.missing_ = std::move(miss);
    return c;
}

void Column::reserve(size_t n) {
    if (!tags_.empty()) tags_.reserve(n);
    if (kind_ == CellKind::String || !tags_.empty()) codes_.reserve(n);
    if (kind_ == CellKind::Number || !tags_.empty()) numbers_.reserve(n);
    if (kind_ == CellKind::Whole || !tags_.empty()) wholes_.reserve(n);
    if (kind_ == CellKind::Date || !tags_.empty()) dates_.reserve(n);
}

void Column::truncate(size_t n) {
    if (n >= rows_) return;
    rows_ = n;
    if (!tags_.empty()) tags_.resize(n);
    // Each store is measured by itself: in a column of one kind the others are empty, and a plain
    // resize would lengthen them.
    if (codes_.size() > n) codes_.resize(n);
    if (numbers_.size() > n) numbers_.truncate(n);
    if (wholes_.size() > n) wholes_.resize(n);
    if (dates_.size() > n) dates_.resize(n);
    if (!missing_.empty()) {
        missing_.resize(mask_words(n));
        // Bits past the end must be cleared, because a later push does not clear them and its line
        // would read as missing. For n = 70 the mask is (1 << 6) - 1 = 63, which keeps rows 64 to
        // 69. When n is a multiple of 64 the last word is full and must not be touched.
        if (n & 63) missing_.back() &= (uint64_t(1) << (n & 63)) - 1;
    }
}

// `kept` must be the number of nonzero entries in `keep`, as it sizes the new mask and the stores.
// Lines move down in place, which works because `out` never passes `row`.
void Column::keep_rows(const std::vector<uint8_t>& keep, size_t kept) {
    std::vector<uint64_t> mask;
    if (!missing_.empty()) mask.assign(mask_words(kept), 0);
    size_t out = 0;
    const bool text = codes_.size() == rows_;
    NumberVector numbers = numbers_.like();
    for (size_t row = 0; row < rows_; ++row) {
        if (!keep[row]) continue;
        if (!tags_.empty()) tags_[out] = tags_[row];
        if (text) codes_.set(out, codes_.get(row));
        if (numbers_.size() == rows_) numbers.push(numbers_.get(row));
        if (wholes_.size() == rows_) wholes_.set(out, wholes_.get(row));
        if (dates_.size() == rows_) dates_[out] = dates_[row];
        // The new mask is built apart, since is_missing still reads the old one for the lines to
        // come.
        if (is_missing(row)) mask[out >> 6] |= uint64_t(1) << (out & 63);
        ++out;
    }
    // From here on is_missing answers for the new line numbers, which the renumbering of the texts
    // below relies on.
    missing_.swap(mask);
    size_t old_rows = rows_;
    rows_ = kept;
    if (!tags_.empty()) tags_.resize(kept);
    if (numbers_.size() == old_rows) numbers_ = std::move(numbers);
    if (wholes_.size() == old_rows) wholes_.resize(kept);
    if (dates_.size() == old_rows) dates_.resize(kept);
    if (text) {
        codes_.resize(kept);
        // Released lines take their texts with them, so the memory figure falls as well.
        Dictionary fresh;
        // Texts get new codes in the order the kept lines first use them: codes 5, 2, 5 become 0,
        // 1, 0.
        std::vector<uint32_t> remap(dict_.size(), UINT32_MAX);
        CodeVector codes;
        codes.reserve(kept);
        for (size_t row = 0; row < kept; ++row) {
            uint32_t c = codes_.get(row);
            if (!is_missing(row) && kind_at(row) == CellKind::String) {
                if (remap[c] == UINT32_MAX) remap[c] = fresh.intern(dict_.at(c));
                codes.push(remap[c]);
            } else {
                // A placeholder names no text of its own; looking it up would keep text 0 alive
                // for no line.
                codes.push(0);
            }
        }
        dict_ = std::move(fresh);
        codes_ = std::move(codes);
    }
    shrink();
}

void Column::shrink() {
    dict_.shrink();
    codes_.shrink();
    numbers_.shrink();
    wholes_.shrink();
    dates_.shrink_to_fit();
    tags_.shrink_to_fit();
    missing_.shrink_to_fit();
}

// Counts capacities rather than sizes, so room reserved but unused is included until shrink
// releases it.
size_t Column::memory_bytes() const {
    return sizeof(Column) + name_.capacity() + missing_.capacity() * sizeof(uint64_t) +
           tags_.capacity() + dict_.memory_bytes() + codes_.memory_bytes() +
           numbers_.memory_bytes() + wholes_.memory_bytes() + dates_.capacity() * sizeof(int32_t);
}

void Column::append_column(const Column& other) {
    const size_t base = rows_;
    // A column without a kind takes the other's, which lets the quick path below serve it.
    if (kind_ == CellKind::Missing && other.kind_ != CellKind::Missing) kind_ = other.kind_;
    const bool same = tags_.empty() && other.tags_.empty() && kind_ == other.kind_;
    if (!same) {
        // Pushing cell by cell handles differing kinds and mixed columns, at the cost of interning
        // each text again.
        for (size_t row = 0; row < other.rows_; ++row) push_cell(other.cell(row));
        return;
    }
    switch (kind_) {
    case CellKind::String: {
        // A text can have code 0 there and code 7 here, so the other column's codes are translated
        // through this list.
        const std::vector<uint32_t> remap = dict_.intern_all(other.dict_);
        codes_.ensure_width(dict_.size());
        codes_.reserve(base + other.rows_);
        // A missing line holds the placeholder 0, which may name no text: if all the other's cells
        // are missing its dictionary can be empty, and remap[0] would be out of bounds.
        for (size_t row = 0; row < other.rows_; ++row)
            codes_.push(other.is_missing(row) ? 0 : remap[other.codes_.get(row)]);
        break;
    }
    case CellKind::Number:
        numbers_.reserve(base + other.rows_);
        for (size_t row = 0; row < other.rows_; ++row) numbers_.push(other.numbers_.get(row));
        break;
    case CellKind::Whole:
        wholes_.reserve(base + other.rows_);
        for (size_t row = 0; row < other.rows_; ++row) wholes_.push(other.wholes_.get(row));
        break;
    case CellKind::Date:
        dates_.insert(dates_.end(), other.dates_.begin(), other.dates_.end());
        break;
    case CellKind::Missing:
        break;
    }
    rows_ = base + other.rows_;
    // A mask on this side alone must still grow to cover the added rows, even if none of them is
    // missing.
    if (!other.missing_.empty() || !missing_.empty()) {
        ensure_mask(rows_);
        for (size_t row = 0; row < other.rows_; ++row)
            if (other.is_missing(row)) set_missing_bit(base + row);
    }
}

// ---- FecTable ---------------------------------------------------------------------------------

const Column* FecTable::find(std::string_view name) const {
    // Takes the first column of that name, or null. The pointer goes stale when the list of
    // columns grows.
    for (const Column& c : columns_)
        if (c.name() == name) return &c;
    return nullptr;
}

// Leaves rows_ as it is: the table's row count is not taken from the column.
void FecTable::add_column(Column c) { columns_.push_back(std::move(c)); }

// Joining columns A, B of 3 rows with B, C of 2 rows gives 5 rows: A ends with 2 missing cells, B
// is joined, and C starts with 3 missing cells.
void FecTable::append(FecTable&& other) {
    if (columns_.empty() && rows_ == 0) {
        *this = std::move(other);
        return;
    }
    const size_t old_rows = rows_;
    const size_t old_columns = columns_.size();
    try {
        std::vector<bool> seen(columns_.size(), false);
        for (const Column& theirs : other.columns_) {
            auto it = std::find_if(columns_.begin(), columns_.end(),
                                   [&](const Column& c) { return c.name() == theirs.name(); });
            if (it == columns_.end()) {
                // The kind is given at once; otherwise the missing cells pushed next would make
                // this a text column, and a joined number column would turn mixed.
                Column fresh(theirs.name(), theirs.kind());
                fresh.push_missing_run(old_rows);
                columns_.push_back(std::move(fresh));
                seen.push_back(false);
                // push_back may have moved the columns, so the iterator is taken again.
                it = columns_.end() - 1;
            }
            seen[static_cast<size_t>(it - columns_.begin())] = true;
            it->append_column(theirs);
        }
        for (size_t k = 0; k < columns_.size(); ++k)
            if (!seen[k]) columns_[k].push_missing_run(other.rows_);
        rows_ = old_rows + other.rows_;
    } catch (...) {
        // New columns are only added at the end, so cutting the list to its old length drops just
        // those. The column passed to resize is not inserted, as the list does not grow here.
        columns_.resize(old_columns, Column("", CellKind::Missing));
        for (Column& c : columns_) c.truncate(old_rows);
        rows_ = old_rows;
        throw;
    }
}

void FecTable::keep_rows(const std::vector<uint8_t>& keep) {
    size_t kept = 0;
    for (size_t row = 0; row < rows_; ++row) kept += keep[row] != 0;
    // With nothing to drop, the columns are spared the rebuilding of their texts.
    if (kept == rows_) return;
    for (Column& c : columns_) c.keep_rows(keep, kept);
    rows_ = kept;
}

void FecTable::shrink() {
    for (Column& c : columns_) c.shrink();
    columns_.shrink_to_fit();
}

size_t FecTable::memory_bytes() const {
    // Each column counts its own sizeof(Column), so only the spare places in the list are added
    // here.
    size_t total = sizeof(FecTable) + (columns_.capacity() - columns_.size()) * sizeof(Column);
    for (const Column& c : columns_) total += c.memory_bytes();
    return total;
}

// ---- Calendar ---------------------------------------------------------------------------------

// Howard Hinnant's days-from-civil algorithm.
int32_t days_from_civil(int y, unsigned m, unsigned d) {
    // Years run from March, so January and February belong to the year before and a leap day falls
    // at the very end.
    y -= m <= 2;
    // Division rounds towards zero, so negative years are shifted first: year -1 gives -400 / 400
    // = -1, not 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A cycle of 400 years has 146097 days. For 1 January 1970, era is 4 and doe is 135080: 584388
    // + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int>(doe) - 719468;
}

void civil_from_days(int32_t z0, int& y, unsigned& m, unsigned& d) {
    int z = z0 + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of a
    // cycle: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Month 0 is March, so 9 is December and 10 wraps to January.
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the civil year that follows the March-based one.
    y = static_cast<int>(yoe) + era * 400 + (m <= 2);
}

} // namespace orv
