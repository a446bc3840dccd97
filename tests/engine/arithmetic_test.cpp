#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/arithmetic.h"
#include "engine/text_form.h"
#include "engine/unicode.h"
#include "support/test_support.h"

namespace orv {
namespace {

enum class Kind { whole, fractional, truth, text, none, failure };

const char* kind_name(Kind k) {
    switch (k) {
    case Kind::whole:
        return "whole";
    case Kind::fractional:
        return "fractional";
    case Kind::truth:
        return "truth";
    case Kind::text:
        return "text";
    case Kind::none:
        return "none";
    case Kind::failure:
        return "failure";
    }
    return "?";
}

Kind kind_of(const ArithOutcome& r) {
    if (!r.ok) return Kind::failure;
    if (is_whole(r.value)) return Kind::whole;
    if (is_fractional(r.value)) return Kind::fractional;
    if (is_bool(r.value)) return Kind::truth;
    if (is_text(r.value)) return Kind::text;
    return Kind::none;
}

// For a failure, `expected` is the detail; nullptr accepts any detail.
struct Row {
    const char* input;
    Kind kind;
    const char* expected;
};

void check_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        ArithOutcome r = evaluate_arithmetic(from_utf8(row.input));
        std::string got = r.ok ? text_form_utf8(r.value) : r.detail;
        EXPECT_EQ(kind_name(kind_of(r)), std::string(kind_name(row.kind)))
            << "input: " << row.input << " gave: " << got;
        if (row.expected) {
            EXPECT_EQ(got, row.expected) << "input: " << row.input;
        }
    }
}

constexpr Kind W = Kind::whole, F = Kind::fractional, B = Kind::truth, T = Kind::text,
               N = Kind::none, X = Kind::failure;

TEST(ArithValues, TypedSequencesAsTheEvaluatorSeesThem) {
    check_rows({
        {"7/2", F, "3.5"},
        {"6/3", F, "2.0"},
        {"7//2", W, "3"},
        {"-7%3", W, "2"},
        {"7%-3", W, "-2"},
        {"7.5%2", F, "1.5"},
        {"-7.5%2", F, "0.5"},
        {"2**10", W, "1024"},
        {"2**-1", F, "0.5"},
        {"-2**2", W, "-4"},
        {"2**3**2", W, "512"},
        {"2**-2**2", F, "0.0625"},
        {"2**100", W, "1267650600228229401496703205376"},
        {"0.1+0.2", F, "0.30000000000000004"},
        {"0.5*2", F, "1.0"},
        {"0.125", F, "0.125"},
        {"0.07-3", F, "-2.93"},
        {"10%3", W, "1"},
        {"1<2<3", B, "True"},
        {"1<2>1", B, "True"},
        {"1==1.0", B, "True"},
        {"1<<3", W, "8"},
        {"00", W, "0"},
        {"007.5", F, "7.5"},
        {".5", F, "0.5"},
        {"1.", F, "1.0"},
        {"1e+16", F, "1e+16"},
        {"1E5", F, "100000.0"},
        {"007e1", F, "70.0"},
        {"1e400", F, "inf"},
        {"1e-400", F, "0.0"},
        {"10**-2", F, "0.01"},
        {" ( 1 +\t2 ) * 3 ", W, "9"},
    });
}

TEST(ArithValues, OperandKindsAndSigns) {
    check_rows({
        {"True+True", W, "2"},
        {"-True", W, "-1"},
        {"+True", W, "1"},
        {"--True", W, "1"},
        {"True", B, "True"},
        {"None", N, "None"},
        {"True/True", F, "1.0"},
        {"True<<True", W, "2"},
        {"True==1", B, "True"},
        {"False<0.5", B, "True"},
        {"-0.0", F, "-0.0"},
        {"--0.0", F, "0.0"},
        {"-+-+-1", W, "-1"},
        {"-8>>1", W, "-4"},
        {"-1>>1000", W, "-1"},
        {"0<<100000000000", W, "0"},
        {"6.0%-3", F, "-0.0"},
        {"-6.0%3", F, "0.0"},
        {"0.0//-3", F, "-0.0"},
        {"-7.0//2", F, "-4.0"},
        {"1e308*10", F, "inf"},
        {"1e308*10-1e308*10", F, "nan"},
        {"-1e308*10", F, "-inf"},
        {"1e308/1e-10", F, "inf"},
        {"10**400/10**399", F, "10.0"},
        {"1/10**400", F, "0.0"},
        {"-1/10**400", F, "-0.0"},
        {"0/-5", F, "-0.0"},
        {"1/3", F, "0.3333333333333333"},
        {"5/2**1074", F, "2.5e-323"},
        {"(2**53+3)/1", F, "9007199254740996.0"},
        {"(2**53+1)/1", F, "9007199254740992.0"},
        {"3/2**1075", F, "1e-323"},
        {"-3/2**1075", F, "-1e-323"},
        {"1/2**1075", F, "0.0"},
        {"5/2**1076", F, "5e-324"},
        {"2**1024/(2**1024-2**970)", F, "1.0"},
        {"(2**1024-2**970)/1", X, "integer division result too large for a float"},
        {"(2**1024-2**971)/1", F, "1.7976931348623157e+308"},
        {"10**30//7", W, "142857142857142857142857142857"},
        {"(-1)**(10**100)", W, "1"},
        {"(-1)**(10**100+1)", W, "-1"},
        {"0**0", W, "1"},
        {"0.0**0", F, "1.0"},
        {"(-8)**(1/1)", F, "-8.0"},
        {"(-2.0)**3", F, "-8.0"},
        {"2**8388607>0", B, "True"},
        {"1<<8388607>0", B, "True"},
    });
}

TEST(ArithValues, Comparisons) {
    check_rows({
        {"1<0<1/0", B, "False"},
        {"1<0<x", B, "False"},
        {"3>2>1>0", B, "True"},
        {"1<2<2", B, "False"},
        {"(1<2)+1", W, "2"},
        {"9007199254740993==9007199254740992.0", B, "False"},
        {"9007199254740993>9007199254740992.0", B, "True"},
        {"10**400>1e308*10", B, "False"},
        {"1e308*10-1e308*10!=1e308*10-1e308*10", B, "True"},
        {"1e308*10-1e308*10<1", B, "False"},
        {"\"10\"<\"9\"", B, "True"},
        {"\"B\"<\"a\"", B, "True"},
        {"\"é\">\"z\"", B, "True"},
        {"\"ab\"<\"abc\"", B, "True"},
        {"\"5\"==5", B, "False"},
        {"\"5\"!=5", B, "True"},
        {"None==None", B, "True"},
        {"None==0", B, "False"},
        {"None!=\"\"", B, "True"},
        {"\"a\"==\"a\"", B, "True"},
    });
}

TEST(ArithValues, TextLiterals) {
    check_rows({
        {"\"abc\"", T, "abc"},
        {"\"\"", T, ""},
        {"\"a\\tb\"==\"a\\tb\"", B, "True"},
        {"\"a\\\\b\"", T, "a\\b"},
        {"\"\\\"q\\'\"", T, "\"q'"},
        {"\"\\a\\b\\f\\n\\r\\t\\v\"==\"\\7\\10\\14\\12\\15\\11\\13\"", B, "True"},
        {"\"\\101\\1011\\0\"==\"AA1\\x00\"", B, "True"},
        {"\"\\777\"", T, "\u01ff"},
        {"\"\\x41\\u00e9\\U0001F600\"", T, "A\u00e9\U0001F600"},
        {"\"\\N{EURO SIGN}\\N{latin small letter e with acute}\"", T, "\u20ac\u00e9"},
        {"\"a\\q\\8\\é\"", T, "a\\q\\8\\é"},
        {"\"a\\\nb\"", T, "ab"},
        {"\"a\\\r\nb\"", T, "ab"},
    });
}

TEST(ArithFailures, MalformedTexts) {
    check_rows({
        {"", X, "invalid syntax"},
        {"   ", X, "invalid syntax"},
        {"007", X, nullptr},
        {"1=1", X, "invalid syntax"},
        {"1<>2", X, "invalid syntax"},
        {"1=<2", X, "invalid syntax"},
        {"1=>2", X, "invalid syntax"},
        {"1!2", X, "invalid syntax"},
        {"!1", X, "invalid syntax"},
        {"1.5.2", X, "invalid syntax"},
        {"()", X, "invalid syntax"},
        {"(1)(2)", X, "invalid syntax"},
        {"2(3)", X, "invalid syntax"},
        {"\"a\" \"b\"", X, "invalid syntax"},
        {"2 3", X, "invalid syntax"},
        {"1+", X, "invalid syntax"},
        {"(1", X, "invalid syntax"},
        {"1)", X, "invalid syntax"},
        {"1***2", X, "invalid syntax"},
        {"1<<=2", X, "invalid syntax"},
        {".", X, "invalid syntax"},
        {"1e", X, "invalid syntax"},
        {"1e+", X, "invalid syntax"},
        {"1_000", X, "invalid syntax"},
        {"0x10", X, "invalid syntax"},
        {"\u00b2", X, nullptr},
        {"\u0661+1", X, nullptr},
        {"1\u0661", X, nullptr},
        {"'a'", X, nullptr},
        {"1/0 +", X, "invalid syntax"},
        {"x +", X, "invalid syntax"},
    });
}

TEST(ArithFailures, MalformedTextLiterals) {
    check_rows({
        {"\"abc", X, nullptr},
        {"\"a\\\"", X, nullptr},
        {"\"a\nb\"", X, nullptr},
        {"\"a\rb\"", X, nullptr},
        {"\"C:\\Users\\x\"", X, nullptr},
        {"\"C:\\Users\\x\"==\"C:\\Users\\x\"", X, nullptr},
        {"\"\\x4\"", X, nullptr},
        {"\"\\xg0\"", X, nullptr},
        {"\"\\u12\"", X, nullptr},
        {"\"\\U00110000\"", X, nullptr},
        {"\"\\ud800\"", X, nullptr},
        {"\"\\N{NO SUCH CHARACTER NAME}\"", X, nullptr},
        {"\"\\N{}\"", X, nullptr},
        {"\"\\N{EURO SIGN\"", X, nullptr},
        {"\"\\NEURO\"", X, nullptr},
    });
}

TEST(ArithFailures, OperationsThatFail) {
    check_rows({
        {"1/0", X, "division by zero"},
        {"True/False", X, "division by zero"},
        {"1.0/0", X, nullptr},
        {"1/0.0", X, nullptr},
        {"1//0", X, nullptr},
        {"1%0", X, nullptr},
        {"1.5//0.0", X, nullptr},
        {"1.5%0", X, nullptr},
        {"0**-1", X, nullptr},
        {"0.0**-1", X, nullptr},
        {"(-8)**0.5", X, nullptr},
        {"(-8)**(1/3)", X, nullptr},
        {"1.5**5000", X, nullptr},
        {"10**400*1.0", X, "int too large to convert to float"},
        {"10**400/3", X, nullptr},
        {"2**-(10**400)", X, nullptr},
        {"1<<-1", X, "negative shift count"},
        {"1.0<<1", X, nullptr},
        {"1>>0.5", X, nullptr},
        {"x", X, "name 'x' is not defined"},
        {"inf", X, "name 'inf' is not defined"},
        {"nan+1", X, "name 'nan' is not defined"},
        {"\u00e9t\u00e9_2", X, "name '\u00e9t\u00e9_2' is not defined"},
        {"true", X, nullptr},
        {"\"a\"+\"b\"", X, nullptr},
        {"\"a\"*3", X, nullptr},
        {"-\"a\"", X, nullptr},
        {"None+1", X, nullptr},
        {"-None", X, nullptr},
        {"\"a\"<1", X, nullptr},
        {"None<None", X, nullptr},
        {"1<2<\"a\"", X, nullptr},
        {"10**10**10", X, "integer too large (more than 8388608 bits)"},
        {"2**8388608", X, "integer too large (more than 8388608 bits)"},
        {"1<<8388608", X, "integer too large (more than 8388608 bits)"},
        {"(2**4194304)*(2**4194304)", X, "integer too large (more than 8388608 bits)"},
        {"2**8388607+2**8388607", X, "integer too large (more than 8388608 bits)"},
        {"1<<(10**30)", X, nullptr},
        {"1/0<x", X, "division by zero"},
        {"x<1/0", X, "name 'x' is not defined"},
    });
}

TEST(ArithFailures, DeepAndLongTextsEndQuickly) {
    const size_t mb = 1 << 20;
    struct Case {
        std::string text;
        Kind kind;
        std::string expected;
    };
    std::string nested =
        std::string(max_arithmetic_nesting, '(') + "1" + std::string(max_arithmetic_nesting, ')');
    std::string powers = "2";
    for (int i = 0; i < max_arithmetic_nesting; ++i) powers += "**1";
    std::string sum = "0";
    while (sum.size() < mb / 4) sum += "+1";
    std::string chain = "1";
    while (chain.size() < mb / 4) chain += "<2";
    const Case cases[] = {
        {std::string(mb, '-') + "1", W, "1"},
        {std::string(mb - 1, '-') + "1", W, "-1"},
        {std::string(mb, '('), X, ""},
        {std::string(mb, '(') + "1" + std::string(mb, ')'), X, ""},
        {nested, W, "1"},
        {"(" + nested + ")", X, ""},
        {powers, W, "2"},
        {powers + "**1", X, ""},
        {sum, W, std::to_string((sum.size() - 1) / 2)},
        {chain, B, "False"},
        {std::string(mb, '9'), W, std::string(mb, '9')},
        {std::string(3 * mb, '9'), X, "integer too large (more than 8388608 bits)"},
    };
    for (const Case& c : cases) {
        ArithOutcome r = evaluate_arithmetic(from_ascii(c.text));
        std::string head = c.text.substr(0, 20);
        EXPECT_EQ(kind_name(kind_of(r)), std::string(kind_name(c.kind))) << head << r.detail;
        if (r.ok)
            EXPECT_EQ(text_form_utf8(r.value), c.expected) << head;
        else if (!c.expected.empty())
            EXPECT_EQ(r.detail, c.expected) << head;
        else
            EXPECT_FALSE(r.detail.empty()) << head;
    }
}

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
    int pick(int lo, int hi) {
        return lo + static_cast<int>(rng_() % static_cast<unsigned long>(hi - lo + 1));
    }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    template <typename T, size_t n> const T& one_of(const T (&items)[n]) {
        return items[rng_() % n];
    }

    std::string digit_run(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + pick(0, 9)));
        return s;
    }
    std::string whole(int max_digits) {
        if (chance(5)) return "0";
        return std::string(1, static_cast<char>('1' + pick(0, 8))) +
               digit_run(pick(0, max_digits - 1));
    }
    std::string negated(std::string s) { return chance(40) ? "-" + s : s; }
    std::string fractional() {
        switch (pick(0, 5)) {
        case 0:
            return whole(3) + "." + digit_run(pick(0, 4));
        case 1:
            return "." + digit_run(pick(1, 6));
        case 2:
            return whole(1) + "." + digit_run(pick(0, 16)) + one_of({"e", "E", "e+", "e-"}) +
                   std::to_string(pick(0, 330));
        case 3: {
            std::uniform_real_distribution<double> exponent(-320, 308);
            double d = std::pow(10.0, exponent(rng_)) * (1 + pick(0, 999) / 1000.0);
            char buf[64];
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
        if (op == "/" && chance(30)) // quotients near and below the smallest doubles
            return negated(whole(20)) + "/" + negated(whole(1) + digit_run(pick(300, 340)));
        return negated(whole(pick(1, 400))) + op + negated(whole(pick(1, 400)));
    }
    std::string mixed_pair() {
        static const char* const ops[] = {"+", "-", "*", "/", "//", "%", "**", "<", "=="};
        std::string w = negated(whole(chance(80) ? 30 : 330)), f = negated(fractional());
        if (chance(50)) std::swap(w, f);
        return "(" + w + ")" + one_of(ops) + "(" + f + ")";
    }
    std::string small_operand() {
        if (chance(50)) return negated(whole(2));
        if (chance(10)) return one_of({"True", "False", "-0.0", "0.0"});
        return negated(chance(50) ? whole(1) + "." + digit_run(pick(0, 2)) : fractional());
    }
    std::string small_divmod() {
        return "(" + small_operand() + ")" + one_of({"//", "%"}) + "(" + small_operand() + ")";
    }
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
        return "(" + base + ")**" + exponent;
    }
    std::string shift() {
        std::string a = chance(15) ? one_of({"True", "False", "2.0"}) : negated(whole(120));
        std::string n =
            chance(10) ? "-" + whole(1) : std::to_string(pick(0, chance(50) ? 64 : 2000));
        return "(" + a + ")" + one_of({"<<", ">>"}) + n;
    }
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
        default:
            return std::to_string(pick(0, 30));
        }
    }
    std::string tree(int depth) {
        if (depth == 0 || chance(20)) return leaf();
        static const char* const ops[] = {"+",  "-", "*",  "/",  "//", "%", "**", "<<",
                                          ">>", "<", "<=", "==", "!=", "+", "-",  "*"};
        std::string op = one_of(ops);
        std::string right = op == "**"   ? negated(std::to_string(pick(0, 12)))
                            : op == "<<" ? std::to_string(pick(0, 80))
                                         : tree(depth - 1);
        std::string s = tree(depth - 1) + op + right;
        if (chance(50)) s = "(" + s + ")";
        if (chance(15)) s = std::string(one_of({"-", "+", "--", "-+-"})) + "(" + s + ")";
        return s;
    }
    std::string spaced(const std::string& s) {
        if (!chance(20)) return s;
        std::string out;
        for (char c : s) {
            if (std::string("+*/<>=%()").find(c) != std::string::npos && chance(30)) out += ' ';
            out += c;
        }
        return out;
    }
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
        std::string other = chance(80) ? text_literal() : one_of({"5", "None", "True", "1.5"});
        return text_literal() + one_of(ops) + other;
    }
    std::string mutated(std::string s) {
        static const char alphabet[] = "()+-*/%<>=!. 0123456789eE";
        for (int n = pick(1, 2); n > 0; --n) {
            size_t at = rng_() % (s.size() + 1);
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
    FILE* pipe = popen("/usr/bin/python3 oracle.py < cases.txt", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0);

    std::vector<std::string> expected;
    for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
         start = end + 1)
        expected.push_back(output.substr(start, end - start));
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
        if (got != expected[i] && ++mismatches <= 20)
            ADD_FAILURE() << "expression: " << cases[i] << "\n    ours: " << got << " " << r.detail
                          << "\n  python: " << expected[i];
    }
    EXPECT_EQ(mismatches, 0u);
    // The generated mix stays meaningful: mostly decided by the interpreter, mostly values.
    EXPECT_LT(skipped * 20, cases.size());
    EXPECT_LT(failures * 2, cases.size());
}

} // namespace
} // namespace orv
