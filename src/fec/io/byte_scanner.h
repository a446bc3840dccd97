#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define ORV_BYTE_SCANNER_SSE2 1
#include <emmintrin.h>
#endif

// The four bytes that shape a delimited file (its separator, the double quote, CR and LF), found
// sixteen bytes at a time: most of a FEC is plain fields, and comparing a block of sixteen at
// once is what makes its reading fast. Every reader of such files scans with this one, so that
// a processor without SSE2 needs only its block comparison here.

namespace orv {

class ByteScanner {
  public:
    static constexpr size_t block = 16;

    // Which of the sixteen bytes from `p` are each kind: bit i for byte i.
    struct Marks {
        unsigned separators, quotes, line_ends;
    };

    explicit ByteScanner(char separator)
#ifdef ORV_BYTE_SCANNER_SSE2
        : sep_(_mm_set1_epi8(separator)), quote_(_mm_set1_epi8('"')), lf_(_mm_set1_epi8('\n')),
          cr_(_mm_set1_epi8('\r')){}
#else
        : sep_(separator) {
    }
#endif

          // The sixteen bytes from `p` must all be readable.
          Marks marks(const char* p) const {
#ifdef ORV_BYTE_SCANNER_SSE2
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return {mask(_mm_cmpeq_epi8(v, sep_)), mask(_mm_cmpeq_epi8(v, quote_)),
                mask(_mm_or_si128(_mm_cmpeq_epi8(v, lf_), _mm_cmpeq_epi8(v, cr_)))};
#else
        Marks m{0, 0, 0};
        for (unsigned i = 0; i < block; ++i) {
            const unsigned bit = 1u << i;
            if (p[i] == sep_) m.separators |= bit;
            if (p[i] == '"') m.quotes |= bit;
            if (p[i] == '\n' || p[i] == '\r') m.line_ends |= bit;
        }
        return m;
#endif
    }

    // The position of the lowest bit set (the mask not zero).
    static size_t first(unsigned bits) { return static_cast<size_t>(std::countr_zero(bits)); }
    // The bytes of a block before its first line end, all sixteen when it has none.
    static unsigned before_line_end(unsigned line_ends) {
        return line_ends ? (line_ends & (0u - line_ends)) - 1 : 0xFFFFu;
    }

  private:
#ifdef ORV_BYTE_SCANNER_SSE2
    static unsigned mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
    __m128i sep_, quote_, lf_, cr_;
#else
    char sep_;
#endif
};

} // namespace orv
