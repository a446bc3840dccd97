/*
 * Stores table columns in as few bytes as their values need: unsigned codes in zero to four bytes,
 * signed integers in widths that double up to eight, and doubles as scaled integers. A value too
 * large for the current width makes the whole vector be rewritten wider before it is stored.
 * Doubles rest on the integer vector: one that scaling cannot give back bit for bit leaves a mark
 * there, and its value goes to a side list sorted by row. Once a code column is complete,
 * take_missing turns its zero codes into a bit mask and shifts the others down by one.
 */
#include "fec/packed_vectors.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/invariant.h"

namespace orv {

// ---- CodeVector -------------------------------------------------------------------------------

void CodeVector::ensure_width(uint32_t max_code) {
    // Zero bytes suffice while every code is 0: only the count is kept then. A code of 300 needs
    // two bytes, 70000 three.
    const uint8_t need = max_code == 0          ? 0
                         : max_code < 0x100     ? 1
                         : max_code < 0x10000   ? 2
                         : max_code < 0x1000000 ? 3
                                                : 4;
    if (need <= width_) return;
    // Capacity counted in codes rather than bytes, so that the room reserved still holds as many
    // codes at the new width.
    const size_t room = data_.capacity() / (width_ ? width_ : 1);
    std::vector<uint8_t> wider;
    wider.reserve(std::max(room, count_) * need);
    wider.resize(count_ * need);
    // get() decodes with the old width_, so data_ and width_ change only after this loop.
    for (size_t i = 0; i < count_; ++i) {
        const uint32_t c = get(i);
        for (uint8_t b = 0; b < need; ++b) wider[i * need + b] = static_cast<uint8_t>(c >> (8 * b));
    }
    data_.swap(wider);
    width_ = need;
    // Four bytes are a case apart because shifting a 32-bit one by 32 is undefined. Two bytes give
    // 65535.
    limit_ = need == 4 ? UINT32_MAX : (uint32_t(1) << (8 * need)) - 1;
}

void CodeVector::push_all(const uint32_t* codes, size_t n) {
    uint32_t top = 0;
    for (size_t i = 0; i < n; ++i) top = std::max(top, codes[i]);
    ensure_width(top);
    // Read after ensure_width, which may have rewritten the earlier codes at another width and so
    // moved the end.
    const size_t at = data_.size();
    data_.resize(at + n * width_);
    uint8_t* out = data_.data() + at;
    switch (width_) {
    case 0:
        break;
    case 1:
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(codes[i]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<uint8_t>(codes[i]);
            out[2 * i + 1] = static_cast<uint8_t>(codes[i] >> 8);
        }
        break;
    case 3:
        for (size_t i = 0; i < n; ++i) {
            out[3 * i] = static_cast<uint8_t>(codes[i]);
            out[3 * i + 1] = static_cast<uint8_t>(codes[i] >> 8);
            out[3 * i + 2] = static_cast<uint8_t>(codes[i] >> 16);
        }
        break;
    default:
        std::memcpy(out, codes, n * 4); // little-endian, as get() reads it
    }
    count_ += n;
}

namespace {

// The loops below with the width known at compile time: the load's columns hold millions of codes.
template <class Each> void for_width(uint8_t width, Each each) {
    // Passes the width as a type, so that w() can be a template argument. Width 0 calls nothing,
    // and callers must deal with it themselves.
    switch (width) {
    case 1:
        return each(std::integral_constant<size_t, 1>());
    case 2:
        return each(std::integral_constant<size_t, 2>());
    case 3:
        return each(std::integral_constant<size_t, 3>());
    case 4:
        return each(std::integral_constant<size_t, 4>());
    default:
        return;
    }
}

template <size_t W> uint32_t load_code(const uint8_t* p) {
    // Zeroed first, since the copy fills only W of the four bytes.
    uint32_t v = 0;
    std::memcpy(&v, p, W); // little-endian: the low bytes
    return v;
}

template <size_t W> void store_code(uint8_t* p, uint32_t v) { std::memcpy(p, &v, W); }

} // namespace

void CodeVector::get_run(size_t first, size_t n, uint32_t* out) const {
    ORV_ASSERT(first + n <= count_);
    if (width_ == 0) {
        std::fill(out, out + n, 0u);
        return;
    }
    for_width(width_, [&](auto w) {
        const uint8_t* p = data_.data() + first * w();
        for (size_t i = 0; i < n; ++i) out[i] = load_code<w()>(p + i * w());
    });
}

void CodeVector::take_missing(std::vector<uint64_t>& missing) {
    uint32_t top = 0;
    for_width(width_, [&](auto w) {
        const uint8_t* p = data_.data();
        for (size_t i = 0; i < count_; ++i) top = std::max(top, load_code<w()>(p + i * w()));
    });
    take_missing(missing, top);
}

// Code 0 means missing, and `largest` must be no smaller than any code. Codes 0, 3, 1 become 0, 2,
// 0 with bit 0 set in the mask: afterwards the mask alone tells a missing cell from a real code 0.
// The shift can also save a byte, as a largest code of 256 becomes 255.
void CodeVector::take_missing(std::vector<uint64_t>& missing, uint32_t largest) {
    missing.assign((count_ + 63) / 64, 0);
    CodeVector out;
    out.ensure_width(largest == 0 ? 0 : largest - 1);
    // Same width: in place, without a second copy of the lines.
    const bool in_place = out.width_ == width_;
    if (!in_place) out.data_.resize(count_ * out.width_);
    out.count_ = count_;
    bool any_missing = false;
    // Sixty-four lines at a time, each one word of the mask, without a branch: missing cells come
    // in no order. A width of 0 stores nothing.
    auto shift_back = [&](auto w, auto o) {
        const uint8_t* p = data_.data();
        // In place, each write lands on the cell just read, so no code is overwritten before its
        // turn.
        uint8_t* q = in_place ? data_.data() : out.data_.data();
        for (size_t base = 0; base < count_; base += 64) {
            const size_t n = std::min<size_t>(64, count_ - base);
            uint64_t bits = 0;
            for (size_t k = 0; k < n; ++k) {
                const uint32_t c = load_code<w()>(p + (base + k) * w());
                ORV_ASSERT(c <= largest);
                bits |= uint64_t(c == 0) << k;
                // Subtracts one from a present code and leaves a missing one at 0, where
                // subtracting would wrap around.
                if constexpr (o() > 0) store_code<o()>(q + (base + k) * o(), c - (c != 0));
            }
            missing[base >> 6] = bits;
            any_missing |= bits != 0;
        }
    };
    for_width(width_, [&](auto w) {
        // for_width would skip an output width of 0, and the mask would then never be filled.
        if (out.width_ == 0)
            shift_back(w, std::integral_constant<size_t, 0>());
        else
            for_width(out.width_, [&](auto o) { shift_back(w, o); });
    });
    if (width_ == 0 && count_ > 0) {
        any_missing = true;
        for (size_t i = 0; i < count_; ++i) missing[i >> 6] |= uint64_t(1) << (i & 63);
    }
    // An empty mask tells that nothing is missing; the swap also releases its memory.
    if (!any_missing) std::vector<uint64_t>().swap(missing);
    if (!in_place) *this = std::move(out);
    // The room reserved for the lines guessed from the file's size goes now, on the thread that
    // built the column, rather than once the whole table is done.
    data_.shrink_to_fit();
}

void CodeVector::set(size_t i, uint32_t code) {
    ORV_ASSERT(i < count_);
    if (code > limit_) ensure_width(code);
    for (uint8_t b = 0; b < width_; ++b)
        data_[i * width_ + b] = static_cast<uint8_t>(code >> (8 * b));
}

// ---- IntVector --------------------------------------------------------------------------------

void IntVector::widen_for(int64_t v) {
    uint8_t need = width_;
    // Eight bytes hold any value, and computing their bound this way would overflow. One byte
    // holds -128 to 127, so 200 moves on to two. The starting width must not be 0, as it is
    // doubled here and divides below.
    auto fits = [&](uint8_t w) {
        if (w == 8) return true;
        const int64_t high = (int64_t(1) << (8 * w - 1)) - 1;
        return v >= -high - 1 && v <= high;
    };
    while (!fits(need)) need = static_cast<uint8_t>(need * 2);
    if (need == width_) return;
    IntVector wider;
    wider.width_ = need;
    wider.low_ = need == 8 ? INT64_MIN : -(int64_t(1) << (8 * need - 1));
    wider.high_ = need == 8 ? INT64_MAX : (int64_t(1) << (8 * need - 1)) - 1;
    // The room reserved for later values is kept, in values: the columns are reserved for every
    // line, and growing them past it would hold two copies at once.
    wider.data_.reserve(std::max(data_.capacity() / width_, count_) * need);
    wider.data_.resize(count_ * need);
    for (size_t i = 0; i < count_; ++i) wider.store(wider.data_.data() + i * need, get(i));
    wider.count_ = count_;
    *this = std::move(wider);
}

IntVector IntVector::of(const std::vector<int64_t>& values) {
    IntVector out;
    if (!values.empty()) {
        // Both extremes settle the width while the vector is still empty, so no value is stored
        // twice.
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        out.widen_for(*low);
        out.widen_for(*high);
    }
    out.data_.resize(values.size() * out.width_);
    for (size_t i = 0; i < values.size(); ++i)
        out.store(out.data_.data() + i * out.width_, values[i]);
    out.count_ = values.size();
    return out;
}

// ---- NumberVector -----------------------------------------------------------------------------

bool NumberVector::packs(double d, int64_t& v) const {
    // With a scale of 100, 12.34 becomes 1234 and packs, while 0.005 rounds to 0 and is refused.
    // The negated test below also refuses NaN.
    const double scaled = d * scale_;
    // Beyond 2^53 a multiple is no longer exact, and llrint would overflow past 2^63.
    if (!(std::fabs(scaled) < 9.0e15)) return false;
    v = std::llrint(scaled);
    if (v == aside_mark || v == nan_mark) return false;
    const double back = static_cast<double>(v) / scale_;
    // Compares bits rather than values: -0.0 equals 0.0 but would come back without its sign.
    return std::memcmp(&back, &d, sizeof d) == 0;
}

void NumberVector::push(double d) {
    int64_t v;
    if (packs(d, v)) {
        ints_.push(v);
        return;
    }
    if (std::isnan(d)) {
        // The first NaN's bits are kept once and later identical ones cost only a mark. A NaN with
        // other bits goes aside like any other value.
        if (!has_nan_) {
            nan_ = d;
            has_nan_ = true;
        }
        if (std::memcmp(&nan_, &d, sizeof d) == 0) {
            ints_.push(nan_mark);
            return;
        }
    }
    // Taken before the push, the size is this value's own row. Rows are thus added in rising
    // order, which the binary searches in aside() and truncate() need.
    aside_rows_.push_back(ints_.size());
    aside_values_.push_back(d);
    ints_.push(aside_mark);
}

double NumberVector::aside(size_t i) const {
    const auto at = std::lower_bound(aside_rows_.begin(), aside_rows_.end(), i);
    ORV_ASSERT(at != aside_rows_.end() && *at == i);
    return aside_values_[static_cast<size_t>(at - aside_rows_.begin())];
}

void NumberVector::resize(size_t n) {
    if (n < size()) return truncate(n);
    while (ints_.size() < n) ints_.push(0);
}

void NumberVector::truncate(size_t n) {
    if (n >= size()) return;
    ints_.resize(n);
    // Counts the side entries before row n: with rows 2, 5 and 9, cutting to 5 keeps one. Both
    // side lists must be cut alike, as they are matched by position.
    const size_t keep = static_cast<size_t>(
        std::lower_bound(aside_rows_.begin(), aside_rows_.end(), n) - aside_rows_.begin());
    aside_rows_.resize(keep);
    aside_values_.resize(keep);
}

void NumberVector::shrink() {
    ints_.shrink();
    aside_rows_.shrink_to_fit();
    aside_values_.shrink_to_fit();
}

size_t NumberVector::memory_bytes() const {
    // Counts capacity, so room reserved but unused is included until shrink().
    return ints_.memory_bytes() + aside_rows_.capacity() * sizeof(uint64_t) +
           aside_values_.capacity() * sizeof(double);
}

} // namespace orv
