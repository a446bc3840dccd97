/*
 * Applies unary signs, arithmetic, shifts and comparisons to values whose type is known only at
 * run time. apply_operator hands comparisons to compare, rejects operands that are not numbers,
 * then works in doubles as soon as one operand is fractional and in GMP integers otherwise. A
 * refused operation is returned as an ArithOutcome carrying a detail text, built by failure,
 * rather than thrown. Integer results that can outgrow their operands are held to max_whole_bits,
 * by an estimate made before computing, by whole_result afterwards, or by both.
 */
#include "engine/detail/arithmetic_ops.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/text_form.h"

namespace orv {

namespace {

ArithOutcome failure(std::string detail) { return {false, Value{}, std::move(detail)}; }
ArithOutcome success(Value v) { return {true, std::move(v), {}}; }

// The details name operand types the way Python does, as does the rest of their wording.
const char* type_name(const Value& v) {
    if (is_bool(v)) return "bool";
    if (is_whole(v)) return "int";
    if (is_fractional(v)) return "float";
    if (is_text(v)) return "str";
    return "NoneType";
}

const char* symbol(ArithOp op) {
    switch (op) {
    case ArithOp::add:
        return "+";
    case ArithOp::subtract:
        return "-";
    case ArithOp::multiply:
        return "*";
    case ArithOp::divide:
        return "/";
    case ArithOp::floor_divide:
        return "//";
    case ArithOp::modulo:
        return "%";
    case ArithOp::power:
        return "**";
    case ArithOp::shift_left:
        return "<<";
    case ArithOp::shift_right:
        return ">>";
    case ArithOp::less:
        return "<";
    case ArithOp::greater:
        return ">";
    case ArithOp::less_equal:
        return "<=";
    case ArithOp::greater_equal:
        return ">=";
    case ArithOp::equal:
        return "==";
    case ArithOp::not_equal:
        return "!=";
    }
    return "?";
}

// Comparisons and the other operators are worded differently: "'<' not supported between instances
// of 'str' and 'int'", but "unsupported operand type(s) for +: 'str' and 'int'".
ArithOutcome unsupported(ArithOp op, const Value& a, const Value& b) {
    std::string names = std::string("'") + type_name(a) + "' and '" + type_name(b) + "'";
    if (is_comparison(op))
        return failure(std::string("'") + symbol(op) + "' not supported between instances of " +
                       names);
    return failure(std::string("unsupported operand type(s) for ") + symbol(op) + ": " + names);
}

ArithOutcome too_large() { return failure(whole_too_large_detail()); }

// The sign is ignored, so 8 and -8 both give 4. Zero gives 1, not 0, which is why callers that
// compute with the size deal with zero first.
size_t bit_size(const BigInt& z) { return mpz_sizeinbase(z.get_mpz_t(), 2); }

// Truth values take part in whole arithmetic as 0 and 1.
const BigInt& whole_of(const Value& v) {
    // Static because the function returns a reference: a local BigInt would be gone before the
    // caller read it.
    static const BigInt zero(0), one(1);
    if (auto b = std::get_if<bool>(&v)) return *b ? one : zero;
    // std::get throws for a double, a text or no value, so callers must have ruled those out.
    return std::get<BigInt>(v);
}

// Same outcomes as Python's float power, except that a negative base with a fractional exponent
// fails: the system has no complex numbers.
ArithOutcome float_power(double x, double y) {
    // True for 3 and -3, false for 2.5 and for infinities, whose fmod is NaN. From 2^53 up every
    // double is even, so the answer there is false.
    auto odd_integer = [](double d) { return std::fmod(std::fabs(d), 2.0) == 1.0; };
    // Tested before NaN, because NaN to the power 0 is 1. Likewise 1 to the power NaN is 1 below.
    if (y == 0) return success(1.0);
    if (std::isnan(x)) return success(x);
    if (std::isnan(y)) return success(x == 1.0 ? 1.0 : y);
    if (std::isinf(y)) {
        double ax = std::fabs(x);
        if (ax == 1.0) return success(1.0);
        // The power grows without bound when |x| > 1 meets +inf or |x| < 1 meets -inf: 0.5 ** -inf
        // is inf, while 0.5 ** inf is 0.
        if ((y > 0.0) == (ax > 1.0)) return success(std::fabs(y));
        return success(0.0);
    }
    if (std::isinf(x)) {
        if (y > 0.0) return success(odd_integer(y) ? x : std::fabs(x));
        // An odd exponent keeps the sign of the base even on a zero: (-inf) ** -3 is -0.0, (-inf)
        // ** -2 is 0.0.
        return success(odd_integer(y) ? std::copysign(0.0, x) : 0.0);
    }
    if (x == 0.0) {
        if (y < 0.0) return failure("0.0 cannot be raised to a negative power");
        return success(odd_integer(y) ? x : 0.0);
    }
    // A negative base is raised by its magnitude and the sign put back at the end: (-2.0) ** 3
    // computes 8, then returns -8.
    bool negate = false;
    if (x < 0.0) {
        if (y != std::floor(y))
            return failure("negative number cannot be raised to a fractional power");
        x = -x;
        negate = odd_integer(y);
    }
    // Some C libraries mishandle 1 and -1 raised to huge integers.
    if (x == 1.0) return success(negate ? -1.0 : 1.0);
    double r = std::pow(x, y);
    // Both operands are finite here, so an infinity can only be overflow. Underflow to zero counts
    // as success.
    if (std::isinf(r)) return failure("numerical result out of range");
    return success(negate ? -r : r);
}

// The floor quotient and the remainder with the sign of the divisor, computed through fmod so
// that the remainder is exact and the quotient agrees with it.
void float_divmod(double x, double y, double& quotient, double& remainder) {
    remainder = std::fmod(x, y);
    double div = (x - remainder) / y;
    if (remainder != 0.0) {
        if ((y < 0) != (remainder < 0)) {
            remainder += y;
            div -= 1.0;
        }
    } else {
        // An exact multiple leaves a zero with the sign of the divisor: 6.0 % -3.0 is -0.0.
        remainder = std::copysign(0.0, y);
    }
    if (div != 0.0) {
        // div should be a whole number, but the division may have rounded it slightly off. This
        // picks the nearest one: 2.9999 has floor 2, is more than half above it, and becomes 3.
        quotient = std::floor(div);
        if (div - quotient > 0.5) quotient += 1.0;
    } else {
        quotient = std::copysign(0.0, x / y);
    }
}

ArithOutcome float_operation(ArithOp op, double x, double y) {
    double q = 0, r = 0;
    // Overflow in the four basic operations passes through as an infinity, whereas float_power
    // reports it as a failure.
    switch (op) {
    case ArithOp::add:
        return success(x + y);
    case ArithOp::subtract:
        return success(x - y);
    case ArithOp::multiply:
        return success(x * y);
    case ArithOp::divide:
        if (y == 0.0) return failure("float division by zero");
        return success(x / y);
    case ArithOp::floor_divide:
        if (y == 0.0) return failure("float floor division by zero");
        float_divmod(x, y, q, r);
        return success(q);
    case ArithOp::modulo:
        if (y == 0.0) return failure("float modulo by zero");
        float_divmod(x, y, q, r);
        return success(r);
    case ArithOp::power:
        return float_power(x, y);
    default:
        break;
    }
    return failure("invalid operation");
}

ArithOutcome float_overflow() { return failure("integer division result too large for a float"); }

// The exact quotient rounded once, half to even, at the precision the result has as a double:
// 53 bits in the normal range, fewer among the subnormal numbers.
ArithOutcome true_divide(const BigInt& a, const BigInt& b) {
    if (sgn(b) == 0) return failure("division by zero");
    const bool negative = (sgn(a) < 0) != (sgn(b) < 0);
    // The sign survives on a zero result: 0 / -5 gives -0.0.
    const double zero = negative ? -0.0 : 0.0;
    if (sgn(a) == 0) return success(zero);
    // Both exact as doubles: one IEEE division rounds the exact quotient half to even, as below.
    if (bit_size(a) <= 53 && bit_size(b) <= 53)
        return success(mpz_get_d(a.get_mpz_t()) / mpz_get_d(b.get_mpz_t()));
    BigInt n = abs(a), d = abs(b);
    const long e = static_cast<long>(bit_size(n)) - static_cast<long>(bit_size(d));
    // The quotient lies in (2^(e-1), 2^(e+1)).
    if (e > 1025) return float_overflow();
    // Below 2^-1076 the quotient is under half the smallest subnormal, 2^-1074, and rounds to
    // zero. Together the two exits also keep every shift below under 1100 bits, however long the
    // operands are.
    if (e < -1076) return success(zero);
    BigInt t;
    bool at_least_2e;
    // Compares the quotient with 2^e without dividing, by shifting whichever side keeps the
    // numbers whole. Afterwards the quotient lies in [2^(top-1), 2^top).
    if (e >= 0) {
        mpz_mul_2exp(t.get_mpz_t(), d.get_mpz_t(), static_cast<unsigned long>(e));
        at_least_2e = n >= t;
    } else {
        mpz_mul_2exp(t.get_mpz_t(), n.get_mpz_t(), static_cast<unsigned long>(-e));
        at_least_2e = t >= d;
    }
    const long top = at_least_2e ? e + 1 : e;
    if (top > 1024) return float_overflow();
    // k is the exponent of the last bit kept. For 2^60 / 3, e is 59, the quotient is below 2^59,
    // so top is 59 and k is 6: dividing by 3 * 2^6 leaves a 53-bit m. The floor of -1074 is the
    // spacing of the subnormals, where fewer bits remain.
    const long k = std::max(top - 53, -1074L);
    if (k < 0)
        mpz_mul_2exp(n.get_mpz_t(), n.get_mpz_t(), static_cast<unsigned long>(-k));
    else
        mpz_mul_2exp(d.get_mpz_t(), d.get_mpz_t(), static_cast<unsigned long>(k));
    BigInt m, r;
    mpz_tdiv_qr(m.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
    // Doubling the remainder compares it with half the divisor in whole numbers. Above half rounds
    // up; an exact tie rounds up only when m is odd, so that m ends even.
    mpz_mul_2exp(r.get_mpz_t(), r.get_mpz_t(), 1);
    int c = cmp(r, d);
    if (c > 0 || (c == 0 && mpz_odd_p(m.get_mpz_t()))) ++m;
    // m has at most 54 bits and converts exactly.
    double q = std::ldexp(m.get_d(), static_cast<int>(k));
    // Rounding up can carry past the largest double: with top at 1024, m may become 2^53 and q
    // 2^1024, which ldexp returns as infinity.
    if (std::isinf(q)) return float_overflow();
    return success(negative ? -q : q);
}

ArithOutcome to_float_failure() { return failure("int too large to convert to float"); }

ArithOutcome whole_power(const BigInt& a, const BigInt& b) {
    // A negative exponent gives a float, so 2 ** -1 is 0.5, and both operands must fit a double. A
    // zero base gets its failure from float_power.
    if (sgn(b) < 0) {
        auto x = whole_to_double(a), y = whole_to_double(b);
        if (!x || !y) return to_float_failure();
        return float_power(*x, *y);
    }
    // Bases -1, 0 and 1 never grow, so they are answered for exponents of any size before the
    // limits below apply. 0 ** 0 is 1, and -1 depends on the parity of b.
    if (mpz_cmpabs_ui(a.get_mpz_t(), 1) <= 0) {
        if (sgn(a) == 0) return success(BigInt(sgn(b) == 0 ? 1 : 0));
        if (sgn(a) > 0 || mpz_even_p(b.get_mpz_t())) return success(BigInt(1));
        return success(BigInt(-1));
    }
    // |a| >= 2, so the result has about b·log2|a| bits: refuse before computing anything.
    if (!b.fits_ulong_p()) return too_large();
    const unsigned long exponent = b.get_ui();
    long exp2 = 0;
    // Splitting a into mantissa and exponent gives log2|a| even when a is too large for a double.
    // 10 is 0.625 * 2^4, so log2 is about 3.32 and 10 ** 100 is predicted at about 332 bits.
    double mantissa = mpz_get_d_2exp(&exp2, a.get_mpz_t());
    double predicted = (static_cast<double>(exp2) + std::log2(std::fabs(mantissa))) *
                       static_cast<double>(exponent);
    // The extra bit absorbs rounding in the estimate; whole_result then applies the exact limit.
    if (predicted > static_cast<double>(max_whole_bits) + 1.0) return too_large();
    BigInt result;
    mpz_pow_ui(result.get_mpz_t(), a.get_mpz_t(), exponent);
    return whole_result(std::move(result));
}

ArithOutcome whole_shift(ArithOp op, const BigInt& a, const BigInt& b) {
    if (sgn(b) < 0) return failure("negative shift count");
    // Zero stays zero under any count, even one that would otherwise be refused as too large.
    if (sgn(a) == 0) return success(BigInt(0));
    const size_t size = bit_size(a);
    BigInt result;
    if (op == ArithOp::shift_left) {
        // The min keeps the unsigned subtraction from wrapping when a is already longer than the
        // limit; the allowance is then 0.
        if (!b.fits_ulong_p() || b.get_ui() > max_whole_bits - std::min(size, max_whole_bits))
            return too_large();
        mpz_mul_2exp(result.get_mpz_t(), a.get_mpz_t(), b.get_ui());
        return success(std::move(result));
    }
    // Every bit is shifted out, leaving the floor: 5 >> 3 is 0 and -5 >> 3 is -1. Huge counts end
    // here as well.
    if (!b.fits_ulong_p() || b.get_ui() >= size) return success(BigInt(sgn(a) < 0 ? -1 : 0));
    mpz_fdiv_q_2exp(result.get_mpz_t(), a.get_mpz_t(), b.get_ui());
    return success(std::move(result));
}

ArithOutcome whole_operation(ArithOp op, const BigInt& a, const BigInt& b) {
    BigInt r;
    switch (op) {
    case ArithOp::add:
        return whole_result(a + b);
    case ArithOp::subtract:
        return whole_result(a - b);
    case ArithOp::multiply:
        if (sgn(a) == 0 || sgn(b) == 0) return success(BigInt(0));
        // The product has at least this many bits.
        if (bit_size(a) + bit_size(b) - 1 > max_whole_bits) return too_large();
        // The estimate can be one bit short, so the product is checked again: 3 * 3 is estimated
        // at 3 bits but 9 takes 4.
        return whole_result(a * b);
    case ArithOp::divide:
        return true_divide(a, b);
    case ArithOp::floor_divide:
    case ArithOp::modulo:
        if (sgn(b) == 0) return failure("integer division or modulo by zero");
        // Both round toward minus infinity, so they agree with each other: -7 // 2 is -4 and -7 %
        // 2 is 1. Neither result is longer than the operands, so no limit check follows.
        if (op == ArithOp::floor_divide)
            mpz_fdiv_q(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
        else
            mpz_fdiv_r(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
        return success(std::move(r));
    case ArithOp::power:
        return whole_power(a, b);
    case ArithOp::shift_left:
    case ArithOp::shift_right:
        return whole_shift(op, a, b);
    default:
        break;
    }
    return failure("invalid operation");
}

// -1, 0 or 1; 2 when a NaN makes the values unordered. Whole numbers meet doubles by exact value.
int compare_numbers(const Value& a, const Value& b) {
    auto sign_of = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    // Converting the whole number instead would lose digits: 2^53 + 1 would equal
    // 9007199254740992.0, while here it compares greater. NaN is taken out first because mpz_cmp_d
    // is undefined for it.
    auto whole_vs_double = [&](const Value& w, double d) {
        if (std::isnan(d)) return 2;
        return sign_of(mpz_cmp_d(whole_of(w).get_mpz_t(), d));
    };
    const double* x = std::get_if<double>(&a);
    const double* y = std::get_if<double>(&b);
    if (x && y) {
        if (*x < *y) return -1;
        if (*x > *y) return 1;
        return *x == *y ? 0 : 2;
    }
    if (x) {
        int c = whole_vs_double(b, *x);
        // The operands were swapped, so the sign is flipped back; 2 must stay 2, as -2 would read
        // as "less".
        return c == 2 ? 2 : -c;
    }
    if (y) return whole_vs_double(a, *y);
    return sign_of(cmp(whole_of(a), whole_of(b)));
}

bool holds(ArithOp op, int c) {
    // Without this test the unordered code 2 would pass for "greater".
    if (c == 2) return op == ArithOp::not_equal;
    switch (op) {
    case ArithOp::less:
        return c < 0;
    case ArithOp::greater:
        return c > 0;
    case ArithOp::less_equal:
        return c <= 0;
    case ArithOp::greater_equal:
        return c >= 0;
    case ArithOp::equal:
        return c == 0;
    case ArithOp::not_equal:
        return c != 0;
    default:
        return false;
    }
}

ArithOutcome compare(ArithOp op, const Value& a, const Value& b) {
    if (is_number(a) && is_number(b)) return success(holds(op, compare_numbers(a, b)));
    const Text* s = std::get_if<Text>(&a);
    const Text* t = std::get_if<Text>(&b);
    if (s && t) {
        int c = s->compare(*t);
        // The text comparison may return any positive number, and a plain 2 would be taken for
        // unordered.
        return success(holds(op, c < 0 ? -1 : (c > 0 ? 1 : 0)));
    }
    // Equality between unlike types is an answer, not a failure: a text never equals a number, and
    // only two absent values are the same. Ordering them fails below.
    if (op == ArithOp::equal || op == ArithOp::not_equal) {
        bool same = is_no_value(a) && is_no_value(b);
        return success(op == ArithOp::equal ? same : !same);
    }
    return unsupported(op, a, b);
}

} // namespace

std::string whole_too_large_detail() {
    return "integer too large (more than " + std::to_string(max_whole_bits) + " bits)";
}

ArithOutcome whole_result(BigInt z) {
    // Counting limbs settles nearly every case without counting bits.
    if (mpz_size(z.get_mpz_t()) * GMP_NUMB_BITS > max_whole_bits && bit_size(z) > max_whole_bits)
        return too_large();
    return success(std::move(z));
}

// Truth values become whole numbers even under a plus sign: +True is 1. Changing the sign adds no
// bits, so the limit is not checked.
ArithOutcome apply_sign(bool negate, const Value& a) {
    if (is_bool(a) || is_whole(a)) {
        const BigInt& z = whole_of(a);
        return success(negate ? BigInt(-z) : z);
    }
    if (auto d = std::get_if<double>(&a)) return success(negate ? -*d : *d);
    return failure(std::string("bad operand type for unary ") + (negate ? "-" : "+") + ": '" +
                   type_name(a) + "'");
}

ArithOutcome apply_operator(ArithOp op, const Value& a, const Value& b) {
    if (is_comparison(op)) return compare(op, a, b);
    if (!is_number(a) || !is_number(b)) return unsupported(op, a, b);
    const bool fractional = is_fractional(a) || is_fractional(b);
    if (op == ArithOp::shift_left || op == ArithOp::shift_right) {
        if (fractional) return unsupported(op, a, b);
    } else if (fractional) {
        auto x = number_to_double(a), y = number_to_double(b);
        // An operand without a double form stops mixed arithmetic, although compare can still
        // order it exactly against a double.
        if (!x || !y) return to_float_failure();
        return float_operation(op, *x, *y);
    }
    return whole_operation(op, whole_of(a), whole_of(b));
}

} // namespace orv
