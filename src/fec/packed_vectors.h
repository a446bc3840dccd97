#pragma once

// The compact stores behind the entries table's columns: dictionary codes, whole numbers and
// decimal amounts each kept on as few bytes as their values need, since a table of tens of
// millions of lines must fit in an ordinary laptop's memory.

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/invariant.h"

namespace orv {

// Dictionary codes stored on 0 (every code 0), 1, 2, 3 or 4 bytes, whichever the largest needs.
class CodeVector {
  public:
    uint32_t get(size_t i) const {
        ORV_ASSERT(i < count_);
        const uint8_t* p = data_.data() + i * width_;
        switch (width_) {
        case 0:
            return 0;
        case 1:
            return p[0];
        case 2:
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        case 3:
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4); // little-endian, as every store here writes it
            return v;
        }
        }
    }
    void push(uint32_t code) {
        if (code > limit_) ensure_width(code);
        for (uint8_t b = 0; b < width_; ++b) data_.push_back(static_cast<uint8_t>(code >> (8 * b)));
        ++count_;
    }
    void push_all(const uint32_t* codes, size_t n); // codes below 2^32 - 1
    // The `n` codes from `first` on, into `out`.
    void get_run(size_t first, size_t n, uint32_t* out) const;
    void set(size_t i, uint32_t code);
    size_t size() const { return count_; }
    void resize(size_t n) {
        data_.resize(n * width_);
        count_ = n;
    }
    void reserve(size_t n) { data_.reserve(n * (width_ ? width_ : 1)); }
    void shrink() { data_.shrink_to_fit(); }
    size_t memory_bytes() const { return data_.capacity(); }
    // Makes room for codes up to `max_code` without a later widening; the room reserved for
    // later codes is kept, in codes.
    void ensure_width(uint32_t max_code);
    // Codes written shifted by one, 0 standing for a missing cell: each 0 becomes a bit of
    // `missing` (sized for every code) and stays 0, every other code loses 1. The width narrows
    // when the largest code then needs fewer bytes.
    void take_missing(std::vector<uint64_t>& missing);
    // The same when no code is above `largest` (a dictionary's size, for codes shifted by one):
    // one pass over the lines instead of two.
    void take_missing(std::vector<uint64_t>& missing, uint32_t largest);

  private:
    std::vector<uint8_t> data_;
    size_t count_ = 0;
    uint8_t width_ = 0;
    uint32_t limit_ = 0; // the largest code the width holds
};

// Signed whole numbers on 1, 2, 4 or 8 bytes, widened when a value needs it.
class IntVector {
  public:
    int64_t operator[](size_t i) const { return get(i); }
    int64_t get(size_t i) const {
        const uint8_t* p = data_.data() + i * width_;
        switch (width_) {
        case 1:
            return static_cast<int8_t>(p[0]);
        case 2: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 4: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: {
            int64_t v;
            std::memcpy(&v, p, 8);
            return v;
        }
        }
    }
    void push(int64_t v) {
        if (v < low_ || v > high_) widen_for(v);
        const size_t at = data_.size();
        data_.resize(at + width_);
        store(data_.data() + at, v);
        ++count_;
    }
    void set(size_t i, int64_t v) {
        if (v < low_ || v > high_) widen_for(v);
        store(data_.data() + i * width_, v);
    }
    // A vector of these values, on the width the widest needs.
    static IntVector of(const std::vector<int64_t>& values);
    size_t size() const { return count_; }
    void resize(size_t n) {
        data_.resize(n * width_, 0);
        count_ = n;
    }
    void reserve(size_t n) { data_.reserve(n * width_); }
    void shrink() { data_.shrink_to_fit(); }
    size_t memory_bytes() const { return data_.capacity(); }
    void widen_for(int64_t v);

  private:
    void store(uint8_t* p, int64_t v) const {
        switch (width_) {
        case 1:
            *p = static_cast<uint8_t>(v);
            break;
        case 2: {
            const int16_t x = static_cast<int16_t>(v);
            std::memcpy(p, &x, 2);
            break;
        }
        case 4: {
            const int32_t x = static_cast<int32_t>(v);
            std::memcpy(p, &x, 4);
            break;
        }
        default:
            std::memcpy(p, &v, 8);
        }
    }
    std::vector<uint8_t> data_;
    size_t count_ = 0;
    uint8_t width_ = 1;
    int64_t low_ = INT8_MIN, high_ = INT8_MAX;
};

// Doubles kept as whole multiples of 1, 1/100 or 1/10 000 (amounts in cents, rates), so an
// amount takes 4 bytes instead of 8. A value is only packed when dividing its multiple gives
// back the very same double, bit for bit; any other value (a difference of two amounts that
// does not fall on a cent, an infinity, a NaN other than the column's own) is kept aside.
class NumberVector {
  public:
    double operator[](size_t i) const { return get(i); }
    double get(size_t i) const {
        const int64_t v = ints_.get(i);
        // One comparison tells both marks from every value (nan_mark is aside_mark + 1).
        if (static_cast<uint64_t>(v - aside_mark) > 1) [[likely]]
            return static_cast<double>(v) / scale_;
        return v == nan_mark ? nan_ : aside(i);
    }
    // The whole multiple of scale() that line `i` holds (the value is exactly it divided by
    // scale()); false for a value kept aside or the NaN.
    bool multiple(size_t i, int64_t& v) const {
        v = ints_.get(i);
        return static_cast<uint64_t>(v - aside_mark) > 1;
    }
    double scale() const { return scale_; }
    void push(double d);
    // The values, packed on the multiple that suits most of them.
    static NumberVector of(const std::vector<double>& values) {
        return of_each(values.size(), [&](size_t i) { return values[i]; });
    }
    // The same for `count` values computed by `value(i)`, so that none has to be stored first.
    template <class Value> static NumberVector of_each(size_t count, Value value) {
        NumberVector out;
        out.choose_scale(count, value);
        out.ints_.reserve(count);
        for (size_t i = 0; i < count; ++i) out.push(value(i));
        return out;
    }
    // An empty vector packing on the same multiple.
    NumberVector like() const {
        NumberVector v;
        v.scale_ = scale_;
        return v;
    }
    size_t size() const { return ints_.size(); }
    void resize(size_t n); // new values are 0
    void truncate(size_t n);
    void reserve(size_t n) { ints_.reserve(n); }
    void shrink();
    size_t memory_bytes() const;

  private:
    // Two multiples no packed value uses, so that both fit the narrowest width.
    static constexpr int64_t aside_mark = -128, nan_mark = -127;
    bool packs(double d, int64_t& v) const;
    // The smallest multiple that packs nearly every value of a sample keeps the widths narrow.
    template <class Value> void choose_scale(size_t count, Value value) {
        const size_t step = count / 4096 + 1;
        for (double scale : {1.0, 100.0, 10000.0}) {
            scale_ = scale;
            size_t tried = 0, packed = 0;
            for (size_t i = 0; i < count; i += step) {
                const double d = value(i);
                if (d != d) continue; // NaN
                int64_t v;
                ++tried;
                packed += packs(d, v);
            }
            if (packed * 100 >= tried * 99) return;
        }
    }
    double aside(size_t i) const;

    IntVector ints_;
    double scale_ = 100;
    double nan_ = 0;
    bool has_nan_ = false;
    std::vector<uint64_t> aside_rows_; // increasing
    std::vector<double> aside_values_;
};

} // namespace orv
