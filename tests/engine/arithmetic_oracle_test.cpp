/*
 * Generates 3400 expressions from a fixed seed, has both a Python script and evaluate_arithmetic
 * work them out, and compares the two answers as tagged strings. The cases reach the script as a
 * text file with one expression per line, and the answers come back in the same order, so output
 * line i belongs to case i. A leading letter gives the kind of result, E stands for a failure and
 * S for a case the script holds back. describe has to spell a value exactly as the script's show
 * does, so a change to one needs the same change in the other.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "engine/detail/arithmetic.h"
#include "engine/text_form.h"
#include "support/test_support.h"

namespace orv {
namespace {

// Python's int and float arithmetic is the model the evaluator follows, so random expressions
// are checked against Debian's interpreter. The script walks the syntax tree itself with the
// interpreter's own operators, to hold back what the evaluator refuses on purpose: complex
// results, arithmetic on texts, anything but literals and operators, whole numbers past the cap.
const char* const oracle_script = R"PY(
import ast, io, operator as o, sys, warnings
warnings.simplefilter('ignore')
sys.set_int_max_str_digits(0)
sys.setrecursionlimit(10000)
LIMIT = 100000
BIN = {ast.Add: o.add, ast.Sub: o.sub, ast.Mult: o.mul, ast.Div: o.truediv,
       ast.FloorDiv: o.floordiv, ast.Mod: o.mod, ast.Pow: o.pow,
       ast.LShift: o.lshift, ast.RShift: o.rshift}
CMP = {ast.Lt: o.lt, ast.Gt: o.gt, ast.LtE: o.le, ast.GtE: o.ge, ast.Eq: o.eq, ast.NotEq: o.ne}
class Skip(Exception): pass
class Refused(Exception): pass
def num(v): return type(v) in (bool, int, float)
def big(a, b, op):
    if type(a) is float or type(b) is float: return False
    a, b = int(a), int(b)
    if op is ast.Pow: return b > 0 and abs(a) > 1 and b * a.bit_length() > LIMIT
    if op is ast.Mult: return a.bit_length() + b.bit_length() > LIMIT
    if op is ast.LShift: return b > 0 and a != 0 and a.bit_length() + b > LIMIT
    return False
def checked(v):
    if isinstance(v, complex): raise Skip
    if type(v) is int and v.bit_length() > LIMIT: raise Skip
    return v
def ev(n):
    t = type(n)
    if t is ast.Expression: return ev(n.body)
    if t is ast.Constant:
        if n.value is not None and type(n.value) not in (bool, int, float, str): raise Refused
        return checked(n.value)
    if t is ast.UnaryOp and type(n.op) in (ast.USub, ast.UAdd):
        v = ev(n.operand)
        if not num(v): raise Refused
        return checked(-v if type(n.op) is ast.USub else +v)
    if t is ast.BinOp and type(n.op) in BIN:
        a = ev(n.left); b = ev(n.right)
        if not (num(a) and num(b)): raise Refused
        if big(a, b, type(n.op)): raise Skip
        return checked(BIN[type(n.op)](a, b))
    if t is ast.Compare:
        a = ev(n.left)
        for op, c in zip(n.ops, n.comparators):
            b = ev(c)
            if not CMP[type(op)](a, b): return False
            a = b
        return True
    raise Refused
def show(v):
    if type(v) is bool: return 'B ' + repr(v)
    if type(v) is int: return 'W ' + str(v)
    if type(v) is float: return 'F ' + repr(v)
    if v is None: return 'N'
    return 'T ' + ','.join(str(ord(c)) for c in v)
out = []
for line in io.TextIOWrapper(sys.stdin.buffer, encoding='utf-8', newline='\n'):
    text = line[:-1] if line.endswith('\n') else line
    try:
        out.append(show(ev(ast.parse(text.lstrip(' \t'), mode='eval'))))
    except Skip:
        out.append('S')
    except (Exception, RecursionError):
        out.append('E')
sys.stdout.write('\n'.join(out) + '\n')
)PY";

// Text values are written as code point numbers, so a text with a line feed in it still takes one
// line: the letter a and a line feed give "T 97,10". An empty text leaves "T " with its trailing
// space, just as show does. A failure becomes a bare E, since the wording of the two sides'
// messages is not compared.
std::string describe(const ArithOutcome& r) {
    if (!r.ok) return "E";
    const Value& v = r.value;
    if (is_bool(v)) return "B " + text_form_utf8(v);
    if (is_whole(v)) return "W " + text_form_utf8(v);
    if (is_fractional(v)) return "F " + text_form_utf8(v);
    if (is_no_value(v)) return "N";
    std::string s = "T ";
    const Text& t = std::get<Text>(v);
    for (size_t i = 0; i < t.size(); ++i)
        s += (i ? "," : "") + std::to_string(static_cast<unsigned long>(t[i]));
    return s;
}

// All draws come from one generator, so adding a draw or changing a count in make shifts the
// expressions made after it. No result may hold a raw line feed, because the cases file is split
// on it; text_literal writes line breaks only as escapes.
class ExpressionMaker {
  public:
    std::vector<std::string> make() {
        std::vector<std::string> out;
        auto add = [&](int count, auto make_one) {
            for (int i = 0; i < count; ++i) out.push_back(make_one());
        };
        add(700, [&] { return whole_pair(); });
        add(400, [&] { return mixed_pair(); });
        add(300, [&] { return small_divmod(); });
        add(400, [&] { return power(); });
        add(250, [&] { return shift(); });
        add(350, [&] { return chain(); });
        add(500, [&] { return spaced(tree(3)); });
        add(200, [&] { return texts(); });
        add(300, [&] { return mutated(tree(2)); });
        return out;
    }

  private:
    // Both ends are included and hi must not be below lo: pick(-40, 200) adds a remainder of 0 to
    // 240 to -40.
    int pick(int lo, int hi) {
        return lo + static_cast<int>(rng_() % static_cast<unsigned long>(hi - lo + 1));
    }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    // A braced list at the call lives only until the end of the full expression, so the returned
    // reference has to be turned into a string within it, as the callers do.
    template <typename T, size_t n> const T& one_of(const T (&items)[n]) {
        return items[rng_() % n];
    }

    std::string digit_run(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + pick(0, 9)));
        return s;
    }
    // Avoids a leading 0 on longer numbers, because Python refuses a literal such as 012.
    // max_digits must be at least 1: whole(3) gives one to three digits.
    std::string whole(int max_digits) {
        if (chance(5)) return "0";
        return std::string(1, static_cast<char>('1' + pick(0, 8))) +
               digit_run(pick(0, max_digits - 1));
    }
    std::string negated(std::string s) { return chance(40) ? "-" + s : s; }
    std::string fractional() {
        switch (pick(0, 5)) {
        case 0:
            // No digit at all may follow the point, which gives the legal form "12.".
            return whole(3) + "." + digit_run(pick(0, 4));
        case 1:
            return "." + digit_run(pick(1, 6));
        case 2:
            // Exponents up to 330 leave the range of a double at both ends: 5.e320 reads as
            // infinity and 5.e-330 as zero.
            return whole(1) + "." + digit_run(pick(0, 16)) + one_of({"e", "E", "e+", "e-"}) +
                   std::to_string(pick(0, 330));
        case 3: {
            // Drawing the exponent evenly spreads the cases over all magnitudes, down to the
            // subnormal doubles below about 2.2e-308. Drawing the value itself evenly would give
            // almost nothing but huge numbers.
            std::uniform_real_distribution<double> exponent(-320, 308);
            double d = std::pow(10.0, exponent(rng_)) * (1 + pick(0, 999) / 1000.0);
            char buf[64];
            // Without a precision, to_chars writes the fewest digits that read back as the same
            // double, which fits easily in 64 characters.
            auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
            return std::string(buf, res.ptr);
        }
        case 4:
            return std::to_string(pick(0, 20)) + ".0";
        default:
            return "0.0";
        }
    }

    std::string whole_pair() {
        static const char* const ops[] = {"+", "-", "*", "//", "%", "/", "/", "=="};
        std::string op = one_of(ops);
        // A one-digit number over a 341-digit one is around 1e-340, while the smallest double is
        // about 5e-324. When whole(1) gives 0, the divisor becomes a literal like 0123, which
        // Python refuses.
        if (op == "/" && chance(30)) // quotients near and below the smallest doubles
            return negated(whole(20)) + "/" + negated(whole(1) + digit_run(pick(300, 340)));
        // Operands of up to 400 digits can exceed the largest double, about 1.8e308, yet their
        // quotient may still fit one, so these cases show whether / works on the whole numbers
        // themselves.
        return negated(whole(pick(1, 400))) + op + negated(whole(pick(1, 400)));
    }
    // The parentheses keep a minus sign with its operand: (-2)**(2.0) is 4.0, while -2**2.0 is
    // -4.0.
    std::string mixed_pair() {
        static const char* const ops[] = {"+", "-", "*", "/", "//", "%", "**", "<", "=="};
        // A whole number of more than 309 digits does not fit a double, so the longer choice
        // reaches the failing conversion to float.
        std::string w = negated(whole(chance(80) ? 30 : 330)), f = negated(fractional());
        if (chance(50)) std::swap(w, f);
        return "(" + w + ")" + one_of(ops) + "(" + f + ")";
    }
    // Short operands make zero divisors, exact multiples and mixed signs frequent, and those
    // decide the rounding and the sign of zero in // and %.
    std::string small_operand() {
        if (chance(50)) return negated(whole(2));
        if (chance(10)) return one_of({"True", "False", "-0.0", "0.0"});
        return negated(chance(50) ? whole(1) + "." + digit_run(pick(0, 2)) : fractional());
    }
    std::string small_divmod() {
        return "(" + small_operand() + ")" + one_of({"//", "%"}) + "(" + small_operand() + ")";
    }
    // A negative base with a fractional exponent is complex in Python, and the script answers S
    // for it, as it does for a whole result estimated above 100000 bits. A 40-digit base can have
    // 133 bits, so an exponent of 752 gives 133 * 752 = 100016 and is held back.
    std::string power() {
        std::string base, exponent;
        switch (pick(0, 3)) {
        case 0:
            base = std::to_string(pick(-12, 12));
            break;
        case 1:
            base = whole(pick(15, 40));
            break;
        case 2:
            base = negated(one_of({"2.5", "0.5", "1e-3", "10.0", "1.0", "1.0000001"}));
            break;
        default:
            base = negated(fractional());
        }
        switch (pick(0, 2)) {
        case 0:
            exponent = std::to_string(pick(-40, 200));
            break;
        case 1:
            exponent = std::to_string(pick(-400, 2000));
            break;
        default:
            exponent = negated(one_of({"0.5", "1.5", "2.0", "1e3", "(1/3)", "0.0", "3.0", "1e20"}));
        }
        // The exponent goes without parentheses of its own, so a sign directly after ** is covered
        // too, as in (2.5)**-0.5.
        return "(" + base + ")**" + exponent;
    }
    std::string shift() {
        // True shifts as the number 1, whereas 2.0 has to be an error even though its value is
        // whole.
        std::string a = chance(15) ? one_of({"True", "False", "2.0"}) : negated(whole(120));
        // A negative count is an error in Python; the exception here is -0, which whole(1) can
        // produce.
        std::string n =
            chance(10) ? "-" + whole(1) : std::to_string(pick(0, chance(50) ? 64 : 2000));
        return "(" + a + ")" + one_of({"<<", ">>"}) + n;
    }
    // A chain ends at its first false link, so 2<1<None is False although 1<None alone is an
    // error. The pool mixes values equal across kinds (1, 1.0, True) with a pair that only an
    // exact comparison separates: 9007199254740993 is 2**53+1 and would round to
    // 9007199254740992.0 as a double.
    std::string chain() {
        static const char* const pool[] = {"1",
                                           "2",
                                           "2.0",
                                           "1.0",
                                           "0.5",
                                           "True",
                                           "False",
                                           "None",
                                           "\"abc\"",
                                           "\"abd\"",
                                           "\"\"",
                                           "-0.0",
                                           "0",
                                           "9007199254740993",
                                           "9007199254740992.0",
                                           "(1e308*10)",
                                           "(1e308*10-1e308*10)",
                                           "10**400"};
        static const char* const ops[] = {"<", ">", "<=", ">=", "==", "!="};
        std::string s = one_of(pool);
        for (int n = pick(1, 4); n > 0; --n) s += std::string(one_of(ops)) + one_of(pool);
        return s;
    }
    std::string leaf() {
        switch (pick(0, 6)) {
        case 0:
            return one_of({"True", "False"});
        case 1:
            return whole(25);
        case 2:
            return fractional();
        // Four of the seven draws land here, which keeps the numbers in a tree modest.
        default:
            return std::to_string(pick(0, 30));
        }
    }
    // Half of the subtrees stay without parentheses, so the text may group differently from the
    // way it was built: 2+3 joined with *4 reads as 2+3*4, which is 14. Precedence and
    // associativity are tested this way.
    std::string tree(int depth) {
        if (depth == 0 || chance(20)) return leaf();
        static const char* const ops[] = {"+",  "-", "*",  "/",  "//", "%", "**", "<<",
                                          ">>", "<", "<=", "==", "!=", "+", "-",  "*"};
        std::string op = one_of(ops);
        // ** and << get a small bounded number on the right instead of a subtree, because a
        // computed exponent or shift count could easily push the result past the script's bit
        // limit.
        std::string right = op == "**"   ? negated(std::to_string(pick(0, 12)))
                            : op == "<<" ? std::to_string(pick(0, 80))
                                         : tree(depth - 1);
        std::string s = tree(depth - 1) + op + right;
        if (chance(50)) s = "(" + s + ")";
        if (chance(15)) s = std::string(one_of({"-", "+", "--", "-+-"})) + "(" + s + ")";
        return s;
    }
    // A space can land inside a token: 2**3 may become 2* *3 and 1e+5 may become 1e +5, both
    // syntax errors that the evaluator has to report too.
    std::string spaced(const std::string& s) {
        if (!chance(20)) return s;
        std::string out;
        for (char c : s) {
            if (std::string("+*/<>=%()").find(c) != std::string::npos && chance(30)) out += ' ';
            out += c;
        }
        return out;
    }
    // Neighbouring pieces can join into a new escape: \x4 is broken on its own, but followed by
    // the piece 5 it reads as \x45, the letter E. A bare double quote is not among the pieces,
    // since it would end the literal early.
    std::string text_literal() {
        static const char* const pieces[] = {"a",
                                             "Z",
                                             "5",
                                             " ",
                                             "\u00e9",
                                             "\u20ac",
                                             "'",
                                             "\\\\",
                                             "\\\"",
                                             "\\'",
                                             "\\a",
                                             "\\b",
                                             "\\f",
                                             "\\n",
                                             "\\r",
                                             "\\t",
                                             "\\v",
                                             "\\0",
                                             "\\12",
                                             "\\101",
                                             "\\1234",
                                             "\\777",
                                             "\\8",
                                             "\\q",
                                             "\\x41",
                                             "\\xe9",
                                             "\\u20ac",
                                             "\\U0001F600",
                                             "\\N{EURO SIGN}",
                                             "\\N{greek small letter alpha}",
                                             "\\x4",
                                             "\\u12",
                                             "\\N{NO SUCH NAME}",
                                             "\\U00110000"};
        std::string s = "\"";
        for (int n = pick(0, 4); n > 0; --n) s += one_of(pieces);
        return s + "\"";
    }
    std::string texts() {
        if (chance(60)) return text_literal();
        static const char* const ops[] = {"<", ">", "<=", ">=", "==", "!="};
        // Against something that is not a text, == and != still give a truth value, while the
        // ordering operators are errors.
        std::string other = chance(80) ? text_literal() : one_of({"5", "None", "True", "1.5"});
        return text_literal() + one_of(ops) + other;
    }
    std::string mutated(std::string s) {
        static const char alphabet[] = "()+-*/%<>=!. 0123456789eE";
        for (int n = pick(1, 2); n > 0; --n) {
            // The position may equal the length: an insert then appends, while the erase and the
            // replacement do nothing.
            size_t at = rng_() % (s.size() + 1);
            // The -1 keeps the array's terminating null character out of the draw.
            char c = alphabet[rng_() % (sizeof alphabet - 1)];
            switch (pick(0, 2)) {
            case 0:
                s.insert(s.begin() + static_cast<long>(at), c);
                break;
            case 1:
                if (at < s.size()) s.erase(at, 1);
                break;
            default:
                if (at < s.size()) s[at] = c;
            }
        }
        return s;
    }

    // The fixed seed repeats the same cases for the same build. Another standard library may draw
    // differently, since the algorithm of uniform_real_distribution is left to the implementation.
    std::mt19937_64 rng_{20240611};
};

class ArithOracle : public TempDirTest {};

TEST_F(ArithOracle, GeneratedExpressionsAgreeWithPython) {
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "no " << python;
    std::vector<std::string> cases = ExpressionMaker().make();
    std::string input;
    for (const std::string& c : cases) input += c + "\n";
    write_file("cases.txt", input);
    write_file("oracle.py", oracle_script);
    // The cases come in through a redirected file because this pipe only carries the script's
    // output. The shell looks up both names in the current directory, so the files must have been
    // written there before this call.
    FILE* pipe = popen("/usr/bin/python3 oracle.py < cases.txt", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    // pclose waits for the script to end, and a nonzero exit stops the test before partial output
    // is matched with cases.
    ASSERT_EQ(pclose(pipe), 0);

    std::vector<std::string> expected;
    // Only text closed by a line feed counts as an answer, which is why the script ends its last
    // line with one.
    for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
         start = end + 1)
        expected.push_back(output.substr(start, end - start));
    // One missing or extra line would pair later answers with the wrong expressions.
    ASSERT_EQ(expected.size(), cases.size());

    size_t skipped = 0, failures = 0, mismatches = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (expected[i] == "S") {
            ++skipped;
            continue;
        }
        ArithOutcome r = evaluate_arithmetic(from_utf8(cases[i]));
        failures += !r.ok;
        std::string got = describe(r);
        // The count covers all mismatches but only the first 20 are printed. The increment has to
        // stay behind the &&, or matches would be counted as well.
        if (got != expected[i] && ++mismatches <= 20)
            ADD_FAILURE() << "expression: " << cases[i] << "\n    ours: " << got << " " << r.detail
                          << "\n  python: " << expected[i];
    }
    EXPECT_EQ(mismatches, 0u);
    // The generated mix stays meaningful: mostly decided by the interpreter, mostly values.
    EXPECT_LT(skipped * 20, cases.size());
    // With 3400 cases, the limits allow at most 169 skipped cases and 1699 failures, where
    // failures include those Python agrees with.
    EXPECT_LT(failures * 2, cases.size());
}

} // namespace
} // namespace orv
