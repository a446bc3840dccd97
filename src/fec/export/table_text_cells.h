#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// The cells of the table text form written straight into the output's bytes: a line of a large
// table is some forty cells, and a call, a string or a formatted print per cell was most of the
// writing's time.

namespace orv {

// "00", "01" ... "99": the digits of a number go out two at a time.
inline constexpr char digit_pairs[] = "00010203040506070809101112131415161718192021222324"
                                      "25262728293031323334353637383940414243444546474849"
                                      "50515253545556575859606162636465666768697071727374"
                                      "75767778798081828384858687888990919293949596979899";

// The number of decimal digits of `v` (1 for 0), without a branch: amounts of every length come
// in no order, which a loop over the powers of ten kept mispredicting.
inline unsigned decimal_length(uint64_t v) {
    static constexpr uint64_t powers[] = {1u,
                                          10u,
                                          100u,
                                          1000u,
                                          10000u,
                                          100000u,
                                          1000000u,
                                          10000000u,
                                          100000000u,
                                          1000000000u,
                                          10000000000u,
                                          100000000000u,
                                          1000000000000u,
                                          10000000000000u,
                                          100000000000000u,
                                          1000000000000000u,
                                          10000000000000000u,
                                          100000000000000000u,
                                          1000000000000000000u,
                                          10000000000000000000u};
    // v | 1 is past a power of ten exactly when v is, every power above 1 being even.
    const uint64_t w = v | 1;
    const unsigned guess = static_cast<unsigned>((64 - std::countl_zero(w)) * 1233) >> 12;
    return guess + 1 - (w < powers[guess]);
}

// The decimal digits of `v`; returns the end of what was written. Up to 8 digits it writes 8
// bytes, the room past the end included; 20 bytes at most in every case.
inline char* put_unsigned(uint64_t v, char* o) {
    const unsigned length = decimal_length(v);
    if (std::endian::native == std::endian::little && length <= 8) {
        // The eight digits gathered in a register, the first in its lowest byte, and stored at
        // once: stored in pairs and read back whole, they made the processor wait for its
        // stores on every cell.
        const auto high = static_cast<uint32_t>(v / 10000), low = static_cast<uint32_t>(v % 10000);
        const auto pair = [](uint32_t x) {
            uint16_t p;
            std::memcpy(&p, digit_pairs + 2 * x, 2);
            return uint64_t{p};
        };
        const uint64_t eight = pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 |
                               pair(low % 100) << 48;
        const uint64_t digits = eight >> (8 * (8 - length));
        std::memcpy(o, &digits, 8);
        return o + length;
    }
    char* const end = o + length;
    char* t = end;
    while (v >= 100) {
        t -= 2;
        std::memcpy(t, digit_pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        t -= 2;
        std::memcpy(t, digit_pairs + 2 * v, 2);
    } else {
        *--t = static_cast<char>('0' + v);
    }
    return end;
}

inline char* put_whole(int64_t v, char* o) {
    if (v < 0) {
        *o++ = '-';
        return put_unsigned(0 - static_cast<uint64_t>(v), o);
    }
    return put_unsigned(static_cast<uint64_t>(v), o);
}

// format_number's text with `mark` for its decimal point, by its general algorithm.
char* put_any_number(double d, char mark, char* out);

// Amounts in cents, the bulk of any FEC: when the double is the one nearest to a whole number of
// cents, that decimal is its shortest form (two such decimals lie further apart than the double's
// spacing below 1e13), and it is written without the general algorithm. Nothing written
// otherwise (an infinity or a not-a-number included).
inline char* put_cents(double d, char mark, char* o) {
    const double a = std::fabs(d);
    if (!(a < 1e13)) return nullptr;
    const double cents = a * 100.0;
    // Below 1e15 the conversion is exact, so the test tells a whole number of cents.
    const int64_t c = static_cast<int64_t>(cents);
    if (static_cast<double>(c) != cents || static_cast<double>(c) / 100.0 != a) return nullptr;
    // The sign, and the second digit of the cents when it is not 0, without a branch.
    *o = '-';
    o += std::signbit(d);
    o = put_unsigned(static_cast<uint64_t>(c) / 100, o);
    *o++ = mark;
    const auto cent = static_cast<unsigned>(c % 100);
    std::memcpy(o, digit_pairs + 2 * cent, 2);
    return o + 1 + (cent % 10 != 0);
}

// put_cents's text for the double nearest to `cents` hundredths (|cents| < 1e15), written from
// the whole number: no double, no division, no check.
inline char* put_whole_cents(int64_t cents, char mark, char* o) {
    *o = '-';
    o += cents < 0;
    const uint64_t c = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    o = put_unsigned(c / 100, o);
    *o++ = mark;
    const auto cent = static_cast<unsigned>(c % 100);
    std::memcpy(o, digit_pairs + 2 * cent, 2);
    return o + 1 + (cent % 10 != 0);
}

// format_number's text with `mark` for its decimal point; returns the end (32 bytes at most).
inline char* put_number(double d, char mark, char* out) {
    if (char* end = put_cents(d, mark, out)) return end;
    return put_any_number(d, mark, out);
}

// YYYY-MM-DD of a day count (a year below 1000 on four digits, a sign before a year before 0);
// returns the end (16 bytes at most).
char* put_date(int32_t days, char* o);

// Copies `n` bytes where both sides have 32 bytes of room past them: a text is then copied in
// fixed-size steps, without a call, whatever its length.
inline void copy_padded(char* o, const char* s, size_t n) {
    std::memcpy(o, s, 32);
    for (size_t at = 32; at < n; at += 32) std::memcpy(o + at, s + at, 32);
}

} // namespace orv
