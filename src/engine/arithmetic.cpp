/*
 * Evaluates an expression of numbers, texts, arithmetic and comparisons given as text. Lexer cuts
 * the text into tokens, Reader turns them into a postfix Program by precedence, and run executes
 * that program on a stack of values. Malformed text throws SyntaxFault while reading, so it is
 * reported before any evaluation begins. An unknown name or an oversized number becomes a fail
 * instruction, which counts only if run reaches it. evaluate_arithmetic joins the steps and turns
 * exceptions into failed outcomes.
 */
#include "engine/detail/arithmetic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

#include "base/unicode.h"
#include "engine/detail/arithmetic_ops.h"

namespace orv {

namespace {

// Raised while reading the text only, and caught in evaluate_arithmetic.
struct SyntaxFault {
    std::string detail;
};

[[noreturn]] void fault(std::string detail) { throw SyntaxFault{std::move(detail)}; }
[[noreturn]] void invalid_syntax() { fault("invalid syntax"); }

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is no hexadecimal digit; escaped_code uses the same value for the
// end of the text.
int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

enum class Tok { end, literal, name, op, open, close };

// Only the fields that belong to kind are meaningful: op and name keep what an earlier token left
// in them.
struct Token {
    Tok kind = Tok::end;
    ArithOp op = ArithOp::add;
    Value value;              // a literal's value
    std::u32string_view name; // into the text being read
    std::string refusal;      // why a literal cannot be used, found when the program reaches it
};

// i_ is the first character not yet read, and each call of next leaves it just past the token. At
// the end of the text, further calls keep giving Tok::end.
class Lexer {
  public:
    explicit Lexer(std::u32string_view s) : s_(s) {}

    // Fills the reader's one token in place: building and moving a fresh one per token was a
    // good share of reading a short text.
    void next(Token& t) {
        while (i_ < s_.size() && is_space(s_[i_])) ++i_;
        // Set before the end test, so that returning early reports the end. The value and refusal
        // are cleared because the same token object is filled again and again.
        t.kind = Tok::end;
        t.value = NoValue{};
        t.refusal.clear();
        if (i_ >= s_.size()) return;
        const char32_t c = s_[i_];
        // A point starts a number only when a digit follows: ".5" is a literal, while a lone "."
        // goes to oper and is a syntax error.
        if (is_ascii_digit(c) || (c == '.' && i_ + 1 < s_.size() && is_ascii_digit(s_[i_ + 1]))) {
            t.kind = Tok::literal;
            t.value = number(t.refusal);
        } else if (c == '"') {
            t.kind = Tok::literal;
            t.value = text_literal();
        } else if (c == '_' || is_letter(c)) {
            size_t start = i_;
            while (i_ < s_.size() && is_word_char(s_[i_])) ++i_;
            t.kind = Tok::name;
            t.name = s_.substr(start, i_ - start);
        } else if (c == '(' || c == ')') {
            t.kind = c == '(' ? Tok::open : Tok::close;
            ++i_;
        } else {
            t.kind = Tok::op;
            t.op = oper();
        }
    }

  private:
    bool at(size_t k, char32_t c) const { return k < s_.size() && s_[k] == c; }
    bool digit_at(size_t k) const { return k < s_.size() && is_ascii_digit(s_[k]); }

    // Two-character operators are tried before their first character alone, otherwise "**" would
    // be read as two multiplications.
    ArithOp oper() {
        const char32_t c = s_[i_];
        auto two = [&](char32_t second) {
            if (!at(i_ + 1, second)) return false;
            i_ += 2;
            return true;
        };
        switch (c) {
        case '+':
            ++i_;
            return ArithOp::add;
        case '-':
            ++i_;
            return ArithOp::subtract;
        case '%':
            ++i_;
            return ArithOp::modulo;
        case '*':
            if (two('*')) return ArithOp::power;
            ++i_;
            return ArithOp::multiply;
        case '/':
            if (two('/')) return ArithOp::floor_divide;
            ++i_;
            return ArithOp::divide;
        case '<':
            if (two('<')) return ArithOp::shift_left;
            if (two('=')) return ArithOp::less_equal;
            ++i_;
            return ArithOp::less;
        case '>':
            if (two('>')) return ArithOp::shift_right;
            if (two('=')) return ArithOp::greater_equal;
            ++i_;
            return ArithOp::greater;
        case '=':
            if (two('=')) return ArithOp::equal;
            // This call throws, so control does not run on into the next case; a single "=" is no
            // operator here.
            invalid_syntax();
        case '!':
            if (two('=')) return ArithOp::not_equal;
            invalid_syntax();
        default:
            break;
        }
        if (c == '.' || c < 0x20 || c == 0x7F) invalid_syntax();
        // to_chars writes lower-case digits without padding, so '$' comes out as "24" and is
        // completed to "0024", and "20ac" is raised to "20AC".
        char code[16];
        auto res = std::to_chars(code, code + sizeof code, static_cast<unsigned long>(c), 16);
        std::string hex(code, res.ptr);
        while (hex.size() < 4) hex.insert(hex.begin(), '0');
        for (auto& h : hex)
            if (h >= 'a') h = static_cast<char>(h - 'a' + 'A');
        fault("invalid character '" + to_utf8(Text(1, c)) + "' (U+" + hex + ")");
    }

    Value number(std::string& refusal) {
        const size_t start = i_;
        while (digit_at(i_)) ++i_;
        const size_t int_end = i_;
        bool fractional = false;
        if (at(i_, '.')) {
            fractional = true;
            ++i_;
            while (digit_at(i_)) ++i_;
        }
        // The exponent is taken only if a digit follows it. In "2e+" the number ends at 2 and the
        // "e" becomes a name, which the reader then rejects.
        if (at(i_, 'e') || at(i_, 'E')) {
            size_t k = i_ + 1;
            if (at(k, '+') || at(k, '-')) ++k;
            if (digit_at(k)) {
                while (digit_at(k)) ++k;
                i_ = k;
                fractional = true;
            }
        }
        std::string ascii;
        ascii.reserve(i_ - start);
        for (size_t k = start; k < i_; ++k) ascii.push_back(static_cast<char>(s_[k]));
        if (!fractional) {
            // "007" is a fault, while a run of zeros such as "000" is accepted.
            if (ascii.size() > 1 && ascii[0] == '0' &&
                ascii.find_first_not_of('0') != std::string::npos)
                fault("leading zeros in a whole number are not permitted");
            // So many digits are refused without converting them.
            if (static_cast<double>(ascii.size() - 1) * std::log2(10.0) > max_whole_bits) {
                // The estimate comes from the digit count: 101 digits with a nonzero first one
                // need at least 100 × 3.32, about 332 bits. It is stored as a refusal and not
                // thrown, because a comparison chain may stop before using the number.
                refusal = whole_too_large_detail();
                return NoValue{};
            }
            if (ascii.size() <= 18) {
                unsigned long whole = 0;
                std::from_chars(ascii.data(), ascii.data() + ascii.size(), whole);
                return BigInt(whole);
            }
            return BigInt(ascii, 10);
        }
        return nearest_double(ascii, int_end - start);
    }

    // The double nearest to a decimal literal; beyond the range of doubles, infinity or zero.
    static double nearest_double(const std::string& ascii, size_t int_digits) {
        double d = 0;
        auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
        // from_chars reports overflow and underflow with the same code and leaves d unchanged, so
        // the rest of the method works out which one it was.
        if (res.ec == std::errc()) return d;
        // Out of range: the decimal exponent of the first significant digit tells which way.
        size_t epos = ascii.find_first_of("eE");
        long exponent = 0;
        if (epos != std::string::npos) {
            size_t k = epos + 1;
            bool neg = ascii[k] == '-';
            if (ascii[k] == '+' || ascii[k] == '-') ++k;
            // Stopping at this bound keeps the exponent below one thousand million, which fits in
            // a long however many digits are written.
            for (; k < ascii.size() && exponent < 100000000; ++k)
                exponent = exponent * 10 + (ascii[k] - '0');
            if (neg) exponent = -exponent;
        }
        std::string mantissa = ascii.substr(0, epos);
        size_t first = mantissa.find_first_not_of("0.");
        if (first == std::string::npos) return 0.0;
        // Power of ten of the first significant digit: 1 for "12.5", and -3 for "0.001", where the
        // digit is at index 4 and int_digits is 1.
        long position = first < int_digits
                            ? static_cast<long>(int_digits - first) - 1
                            : static_cast<long>(int_digits) - static_cast<long>(first);
        // The value is already known to be out of range, so the sign of the total exponent is
        // enough: "123e400" gives 2 + 400 and therefore infinity.
        return position + exponent > 0 ? HUGE_VAL : 0.0;
    }

    [[noreturn]] static void unterminated() { fault("unterminated text literal"); }

    // Called with i_ just after the escape letter, and needs exactly the given number of digits:
    // "\x41" gives 4 × 16 + 1 = 65, the letter A. Eight digits, the longest form, still fit in 32
    // bits.
    char32_t escaped_code(size_t digits, char32_t letter) {
        char32_t code = 0;
        for (size_t k = 0; k < digits; ++k) {
            int v = i_ < s_.size() ? hex_value(s_[i_]) : -1;
            if (v < 0)
                fault(std::string("truncated \\") + static_cast<char>(letter) +
                      " escape in a text literal");
            code = code * 16 + static_cast<char32_t>(v);
            ++i_;
        }
        // Surrogates and codes above 10FFFF are not characters on their own and are refused.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fault("invalid character code in a text literal");
        return code;
    }

    char32_t named_char() {
        if (!at(i_, '{')) fault("malformed \\N escape in a text literal");
        size_t close = i_ + 1;
        // The search for the brace also stops at a quote or line end, so an unclosed name does not
        // swallow the text that follows the literal.
        while (close < s_.size() && s_[close] != '}' && s_[close] != '"' && s_[close] != '\n' &&
               s_[close] != '\r')
            ++close;
        if (!at(close, '}') || close == i_ + 1) fault("malformed \\N escape in a text literal");
        auto c = char_from_name(to_utf8(s_.substr(i_ + 1, close - i_ - 1)));
        if (!c) fault("unknown character name in a text literal");
        i_ = close + 1;
        return *c;
    }

    Text text_literal() {
        Text out;
        ++i_;
        for (;;) {
            if (i_ >= s_.size()) unterminated();
            const char32_t c = s_[i_];
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c == '\n' || c == '\r') unterminated();
            if (c != '\\') {
                out.push_back(c);
                ++i_;
                continue;
            }
            if (i_ + 1 >= s_.size()) unterminated();
            const char32_t e = s_[i_ + 1];
            // Both the backslash and the character after it are passed here, so the branches and
            // helpers below start at what follows the letter.
            i_ += 2;
            // An escaped line end joins the two lines and adds nothing to the text; a CR LF pair
            // counts as one line end.
            if (e == '\n' || e == '\r') {
                if (e == '\r' && at(i_, '\n')) ++i_;
                continue;
            }
            if (e == '\\' || e == '"' || e == '\'') {
                out.push_back(e);
                continue;
            }
            // The two tables run in parallel: 'n' is at index 3, where controls holds 10. Adding a
            // letter requires adding its code at the same position.
            static constexpr std::u32string_view letters = U"abfnrtv";
            static constexpr char32_t controls[] = {7, 8, 12, 10, 13, 9, 11};
            if (size_t k = letters.find(e); k != letters.npos) {
                out.push_back(controls[k]);
                continue;
            }
            if (e == 'x' || e == 'u' || e == 'U') {
                out.push_back(escaped_code(e == 'x' ? 2 : (e == 'u' ? 4 : 8), e));
                continue;
            }
            if (e == 'N') {
                out.push_back(named_char());
                continue;
            }
            // Reads up to three octal digits, the first already in e: "\101" gives 1, then 8, then
            // 65.
            if (e >= '0' && e <= '7') {
                char32_t code = e - '0';
                for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                    code = code * 8 + (s_[i_++] - '0');
                out.push_back(code);
                continue;
            }
            // Any other character keeps its backslash and is read again as an ordinary one.
            out.push_back('\\');
            // Steps back onto e, so that "\q" yields a backslash followed by q.
            --i_;
        }
    }

    std::u32string_view s_;
    size_t i_ = 0;
};

// The text is turned into a postfix program before anything is evaluated, so that a fault
// anywhere in it is found even where evaluation would stop early; the program also needs no
// recursion to run, whatever the length of the text.
enum class Code { push, fail, sign, binary, chain };

struct Instr {
    Code code;
    ArithOp op = ArithOp::add;
    bool negate = false;
    size_t arg = 0; // constant or detail index; for a chain link, where to go once it is false
};

// Instructions refer to constants and details by index, so the lists may grow while the program is
// written.
struct Program {
    std::vector<Instr> code;
    std::vector<Value> constants;
    std::vector<std::string> details;
};

// A higher number binds tighter. Comparisons and powers get 0, which ends the loop in shift_level
// and leaves them to comparison and unary.
int binding(ArithOp op) {
    switch (op) {
    case ArithOp::shift_left:
    case ArithOp::shift_right:
        return 1;
    case ArithOp::add:
    case ArithOp::subtract:
        return 2;
    case ArithOp::multiply:
    case ArithOp::divide:
    case ArithOp::floor_divide:
    case ArithOp::modulo:
        return 3;
    default:
        return 0;
    }
}

// A recursive-descent parser with one token of lookahead: tok_ holds the next unread token, and
// each parsing method stops on the first one it does not use. Operands are emitted before their
// operator, so the program needs no brackets.
class Reader {
  public:
    explicit Reader(std::u32string_view s) : lexer_(s) {
        // Every instruction stands for at least one character of the text.
        program_.code.reserve(std::min<size_t>(s.size() + 1, 1 << 20));
        // Literals are separated by operators: at most one for two characters.
        program_.constants.reserve(std::min<size_t>(s.size() / 2 + 1, 256));
        advance();
    }

    Program read() {
        comparison();
        // Text left over after a complete expression, as in "1 2", is a syntax error.
        if (tok_.kind != Tok::end) invalid_syntax();
        return std::move(program_);
    }

  private:
    void advance() { lexer_.next(tok_); }
    bool at_op() const { return tok_.kind == Tok::op; }

    void emit(Code code, ArithOp op = ArithOp::add, size_t arg = 0, bool negate = false) {
        program_.code.push_back(Instr{code, op, negate, arg});
    }

    void push(Value v) {
        emit(Code::push, ArithOp::add, program_.constants.size());
        program_.constants.push_back(std::move(v));
    }

    // Known only when the program runs, as a chain may never reach it.
    void fail_when_reached(std::string detail) {
        emit(Code::fail, ArithOp::add, program_.details.size());
        program_.details.push_back(std::move(detail));
    }

    // Brackets and powers are where the reader recurses, so this count bounds the call stack. Each
    // successful use is matched by a decrement; a fault abandons the whole reader, so none is
    // needed then.
    void enter() {
        if (++depth_ > max_arithmetic_nesting) fault("too many nested brackets or powers");
    }

    // A comparison followed by another becomes a chain link that can stop early, and the last one
    // is an ordinary binary. "1 < 2 < 3" gives push, push, chain, push, binary.
    void comparison() {
        shift_level();
        std::vector<size_t> links;
        while (at_op() && is_comparison(tok_.op)) {
            ArithOp op = tok_.op;
            advance();
            shift_level();
            if (at_op() && is_comparison(tok_.op)) {
                links.push_back(program_.code.size());
                emit(Code::chain, op);
            } else {
                emit(Code::binary, op);
            }
        }
        // The target is known only now, when the last operand has been written. In the example
        // above the link receives 5, the position after the binary.
        for (size_t k : links) program_.code[k].arg = program_.code.size();
    }

    // Shifts, additions and multiplications: operators wait on a small stack until one that
    // binds less tightly arrives, so a long line of them costs no recursion.
    void shift_level() {
        // Three places suffice: operators left waiting have strictly rising strength, and there
        // are three strengths.
        ArithOp waiting[3];
        int count = 0;
        unary();
        while (at_op() && binding(tok_.op) > 0) {
            const ArithOp op = tok_.op;
            // Equal strength also releases the waiting operator, which groups from the left:
            // "8-3-2" is (8-3)-2 = 3. In "1+2*3" the plus keeps waiting, so the product is emitted
            // first.
            while (count > 0 && binding(waiting[count - 1]) >= binding(op))
                emit(Code::binary, waiting[--count]);
            waiting[count++] = op;
            advance();
            unary();
        }
        while (count > 0) emit(Code::binary, waiting[--count]);
    }

    // Signs are counted rather than nested, so any run of them is read in one loop.
    void unary() {
        bool signed_operand = false, negate = false;
        while (at_op() && (tok_.op == ArithOp::add || tok_.op == ArithOp::subtract)) {
            signed_operand = true;
            negate ^= tok_.op == ArithOp::subtract;
            advance();
        }
        primary();
        // The power is emitted before the sign, so "-2**2" is -4. Reading the exponent through
        // unary lets it carry a sign and groups from the right: "2**3**2" is 2**9 = 512.
        if (at_op() && tok_.op == ArithOp::power) {
            enter();
            advance();
            unary();
            --depth_;
            emit(Code::binary, ArithOp::power);
        }
        // Emitted even when the minuses cancel, as in "--2", so that apply_sign still sees the
        // operand.
        if (signed_operand) emit(Code::sign, ArithOp::add, 0, negate);
    }

    void primary() {
        switch (tok_.kind) {
        case Tok::literal:
            if (!tok_.refusal.empty()) {
                fail_when_reached(tok_.refusal);
            } else if (auto z = std::get_if<BigInt>(&tok_.value)) {
                // A literal passes through whole_result like a computed number would need to, and
                // its refusal is also postponed until run reaches it.
                ArithOutcome checked = whole_result(std::move(*z));
                if (!checked.ok)
                    fail_when_reached(checked.detail);
                else
                    push(std::move(checked.value));
            } else {
                push(std::move(tok_.value));
            }
            break;
        case Tok::name:
            // The three constants must be spelled exactly so. Another name fails only when
            // reached: "1 > 2 > x" gives False without touching x.
            if (tok_.name == U"True")
                push(true);
            else if (tok_.name == U"False")
                push(false);
            else if (tok_.name == U"None")
                push(NoValue{});
            else
                fail_when_reached("name '" + to_utf8(tok_.name) + "' is not defined");
            break;
        case Tok::open:
            enter();
            advance();
            // A bracketed comparison is complete in itself, with its links ending at its own end.
            // "(1 < 2) < 3" thus compares the boolean with 3 and is no chain.
            comparison();
            if (tok_.kind != Tok::close) invalid_syntax();
            --depth_;
            break;
        default:
            invalid_syntax();
        }
        // Passes the literal, the name or the closing bracket that ended the case above.
        advance();
    }

    Lexer lexer_;
    Token tok_;
    Program program_;
    int depth_ = 0;
};

// Relies on the reader's output being balanced: each operator finds its operands on the stack, so
// back is called without a test, and one value remains at the end.
ArithOutcome run(Program& p) {
    std::vector<Value> stack;
    stack.reserve(std::min<size_t>(p.constants.size(), 64));
    for (size_t pc = 0; pc < p.code.size(); ++pc) {
        const Instr& in = p.code[pc];
        switch (in.code) {
        case Code::push:
            // Moves the constant out of the program, so a program can be run once.
            stack.push_back(std::move(p.constants[in.arg]));
            break;
        case Code::fail:
            return {false, Value{}, p.details[in.arg]};
        case Code::sign: {
            ArithOutcome r = apply_sign(in.negate, stack.back());
            if (!r.ok) return r;
            stack.back() = std::move(r.value);
            break;
        }
        case Code::binary:
        case Code::chain: {
            // The right operand was pushed last, so it is taken off first and the left one is then
            // on top.
            Value right = std::move(stack.back());
            stack.pop_back();
            ArithOutcome r = apply_operator(in.op, stack.back(), right);
            if (!r.ok) return r;
            if (in.code == Code::binary) {
                stack.back() = std::move(r.value);
            } else if (std::get<bool>(r.value)) {
                // The middle operand is the left one of the next comparison.
                stack.back() = std::move(right);
            } else {
                stack.back() = false;
                // The loop adds 1 after each instruction, so this lands exactly on in.arg. The
                // False just stored becomes the value of the whole chain, and the operands after
                // it are not evaluated.
                pc = in.arg - 1;
            }
            break;
        }
        }
    }
    return {true, std::move(stack.back()), {}};
}

} // namespace

// SyntaxFault does not derive from std::exception and needs its own handler. bad_alloc does, so it
// must be caught before the general one to give its fixed message.
ArithOutcome evaluate_arithmetic(std::u32string_view text) {
    try {
        Program program = Reader(text).read();
        return run(program);
    } catch (const SyntaxFault& f) {
        return {false, Value{}, f.detail};
    } catch (const std::bad_alloc&) {
        return {false, Value{}, "out of memory"};
    } catch (const std::exception& e) {
        return {false, Value{}, e.what()};
    } catch (...) {
        return {false, Value{}, "internal error"};
    }
}

} // namespace orv
