#include "engine/sequence.h"

#include <algorithm>
#include <cmath>

#include "base/stack_room.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "engine/detail/arithmetic.h"
#include "engine/detail/rewriting.h"
#include "engine/dispatcher.h"
#include "engine/text_cap.h"
#include "engine/text_form.h"

namespace orv {

namespace {

constexpr char32_t section_sign = U'\u00A7';

bool copied_as_is(char32_t c) {
    static constexpr std::u32string_view operators = U".+-*/%^()\\<>=";
    return is_digit(c) || operators.find(c) != std::u32string_view::npos;
}

// Counts the evaluation in the budget shared by nested requests; the outermost one also fixes how
// deep the stack may go, so that every input ends with a message rather than a crash, whatever
// the size of the frames (sanitizer builds have far larger ones).
struct DepthGuard {
    explicit DepthGuard(Context& c) : calls(c.state.calls) {
        if (calls.depth++ == 0) {
            calls.stack_floor = stack_floor_below_here(evaluation_stack_reserve);
            calls.limit_cause.clear();
        }
    }
    ~DepthGuard() { --calls.depth; }
    bool refused() {
        if (calls.depth <= max_call_depth && stack_above(calls.stack_floor)) return false;
        calls.limit_cause = depth_limit_cause();
        return true;
    }
    CallBudget& calls;
};

// A value whose text form reads back as itself, so that a sequence made of it alone needs no
// second reading: whole numbers of ordinary size, finite doubles (written in their shortest
// round-trip form), truth values and None. Texts are read again, as they may hold an expression.
bool reads_back_as_itself(const Value& v) {
    if (auto z = std::get_if<BigInt>(&v)) return mpz_size(z->get_mpz_t()) <= 1;
    if (auto d = std::get_if<double>(&v)) return std::isfinite(*d);
    return std::holds_alternative<bool>(v) || std::holds_alternative<NoValue>(v);
}

// A short run of ASCII digits with no leading zero, the commonest resolved text (a counter or
// an argument): its value without the rewriting and the arithmetic reader.
std::optional<Value> plain_whole(const Text& t) {
    if (t.empty() || t.size() > 18 || (t[0] == U'0' && t.size() > 1)) return std::nullopt;
    unsigned long long n = 0;
    for (char32_t c : t) {
        if (c < U'0' || c > U'9') return std::nullopt;
        n = n * 10 + (c - U'0');
    }
    return Value(BigInt(static_cast<unsigned long>(n)));
}

// Rewrites and evaluates the resolved text of one finished sequence.
EvalResult evaluate_resolved_text(const Text& resolved, long end_position) {
    if (auto whole = plain_whole(resolved)) return {std::move(*whole), 0, false};
    RewriteResult rewritten = conversion_expression(resolved);
    if (!rewritten.ok) return {rewritten.text, rewritten.position, true};
    if (rewritten.text.empty()) return {Text(), 0, false};
    if (contains(rewritten.text, U'"')) {
        Text processed = retraitement_guillemets(rewritten.text);
        auto [decided, truth] = is_string_operateur_comp_executable(processed);
        if (decided) return {truth, 0, false};
        return {processed, 0, false};
    }
    ArithOutcome outcome = evaluate_arithmetic(rewritten.text);
    if (!outcome.ok)
        return {U"Erreur de syntaxe : " + from_utf8(outcome.detail) + U" avec " + rewritten.text,
                end_position, true};
    return {std::move(outcome.value), 0, false};
}

EvalResult text_too_long(Context& ctx, long position) {
    ctx.state.calls.limit_cause = text_cap_cause();
    return {text_cap_message(), position, true};
}

void trace_call(const Text& name, const std::vector<std::u32string_view>& args,
                const CallResult& r) {
    if (!trace_enabled()) return;
    std::string line = "funcresult:" + to_utf8(name) + " [";
    for (size_t k = 0; k < args.size(); ++k) line += (k ? "; " : "") + to_utf8(args[k]);
    line += "] Erreur : " + std::string(r.error ? "True" : "False") +
            " Résultat calcul : " + text_form_utf8(r.value);
    trace(line);
}

} // namespace

Text depth_limit_cause() {
    return U"trop d'appels imbriqués (plus de " + from_ascii(std::to_string(max_call_depth)) +
           U" niveaux).";
}

Text depth_limit_message() { return U"Erreur : " + depth_limit_cause(); }

std::pair<std::optional<Text>, size_t> get_name(std::u32string_view text, size_t start) {
    if (start >= text.size() || !is_ascii_letter(text[start])) return {std::nullopt, start};
    size_t end = start + 1;
    while (end < text.size() && is_word_char(text[end])) ++end;
    return {Text(text.substr(start, end - start)), end};
}

std::optional<size_t> trouver_prochaine_sequence(std::u32string_view text, size_t index) {
    for (size_t i = index + 1; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U':' || c == section_sign || c == U'\n' || c == U'\r') return i;
    }
    return std::nullopt;
}

std::optional<size_t> matching_bracket(std::u32string_view text, size_t open) {
    int depth = 1;
    bool inside = false;
    for (size_t i = open + 1; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'"')
            inside = !inside;
        else if (inside)
            continue;
        else if (c == U'[')
            ++depth;
        else if (c == U']' && --depth == 0)
            return i;
    }
    return std::nullopt;
}

namespace {

constexpr uint32_t no_match = UINT32_MAX;
// Below this, walking the text at each level costs less than the index.
constexpr size_t indexed_length = 4096;

} // namespace

BracketIndex::BracketIndex(std::u32string_view text) : text_(text), close_(text.size(), no_match) {
    std::vector<uint32_t> open;
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'"') {
            inside = !inside;
        } else if (inside) {
            continue;
        } else if (c == U'[') {
            open.push_back(static_cast<uint32_t>(i));
        } else if (c == U']' && !open.empty()) {
            close_[open.back()] = static_cast<uint32_t>(i);
            open.pop_back();
        }
    }
}

std::optional<size_t> BracketIndex::match(std::u32string_view stretch, size_t open) const {
    const size_t offset = static_cast<size_t>(stretch.data() - text_.data());
    const uint32_t close = close_[offset + open];
    if (close == no_match || close >= offset + stretch.size()) return std::nullopt;
    return close - offset;
}

std::optional<size_t> matching_bracket(std::u32string_view text, size_t open,
                                       const BracketIndex* index) {
    if (index && index->covers(text)) return index->match(text, open);
    return matching_bracket(text, open);
}

EvalResult evaluate_expression(Context& ctx, std::u32string_view text, VariableMap& variables,
                               const FunctionMap& functions) {
    DepthGuard guard(ctx);
    if (guard.refused()) return {depth_limit_message(), 0, true};
    // The outermost text of a long request is indexed once, for every level below.
    std::optional<BracketIndex> index;
    if (guard.calls.depth == 1 && text.size() >= indexed_length &&
        text.size() < static_cast<size_t>(no_match)) {
        index.emplace(text);
        guard.calls.brackets = &*index;
    }
    struct Unindex {
        CallBudget& calls;
        bool owner;
        ~Unindex() {
            if (owner) calls.brackets = nullptr;
        }
    } unindex{guard.calls, index.has_value()};
    const size_t n = text.size();

    Text resolved;
    resolved.reserve(std::min<size_t>(n, 256));
    Value sequence_value = NoValue{};
    // The value of a sequence that is one call or one variable and nothing else, when reading
    // its text form again would give it back unchanged.
    std::optional<Value> alone;
    auto finish_sequence = [&](long position) -> EvalResult {
        if (alone) {
            EvalResult r{std::move(*alone), 0, false};
            alone.reset();
            return r;
        }
        return evaluate_resolved_text(resolved, position);
    };
    size_t i = 0;
    while (i < n) {
        const char32_t c = text[i];
        const long here = static_cast<long>(i);
        if (copied_as_is(c)) {
            alone.reset();
            resolved.push_back(c);
            ++i;
        } else if (c == U',') {
            alone.reset();
            resolved.push_back(U'.');
            ++i;
        } else if (c == U'"') {
            size_t close = text.find(U'"', i + 1);
            if (close == std::u32string_view::npos) return {sequence_value, here, true};
            alone.reset();
            resolved.append(text.substr(i, close + 1 - i));
            i = close + 1;
        } else if (is_letter(c)) {
            auto [name, after] = get_name(text, i);
            if (!name) return {Text(U"Nom variable ou fonction invalide"), here, true};
            if (after < n && text[after] == U'[') {
                auto close = matching_bracket(text, after, ctx.state.calls.brackets);
                if (!close) return {sequence_value, static_cast<long>(after), true};
                // Views into this text: a deep nest of calls holds no copy of it per level.
                std::vector<std::u32string_view> args = split_arguments(
                    text.substr(after + 1, *close - after - 1), ctx.state.calls.brackets);
                CallResult call = evaluate_function(ctx, *name, args, functions, variables);
                trace_call(*name, args, call);
                if (call.error) return {std::move(call.value), 0, true};
                const bool first = resolved.empty();
                resolved += text_form(call.value);
                if (first && reads_back_as_itself(call.value))
                    alone = std::move(call.value);
                else
                    alone.reset();
                if (exceeds_text_cap(resolved.size())) return text_too_long(ctx, here);
                if (trace_enabled())
                    trace("seqresolue:" + to_utf8(resolved) + " " + text_form_utf8(call.value));
                i = *close + 1;
            } else {
                const Value* value = variables.find(*name);
                if (!value) return {U"Erreur : variable inconnue : " + *name + U".", here, true};
                const bool first = resolved.empty();
                resolved += text_form(*value);
                if (first && reads_back_as_itself(*value))
                    alone = *value;
                else
                    alone.reset();
                if (exceeds_text_cap(resolved.size())) return text_too_long(ctx, here);
                i = after;
            }
        } else if (is_space(c)) {
            ++i;
        } else if (c == U':' || c == section_sign) {
            ctx.state.last_valid_result = NoValue{};
            EvalResult r = finish_sequence(here);
            if (r.error) return r;
            sequence_value = r.value;
            ctx.state.last_valid_result = std::move(r.value);
            resolved.clear();
            if (c == U':') {
                ++i;
            } else {
                auto next = trouver_prochaine_sequence(text, i);
                if (!next) return {Text(U" "), 0, true};
                i = *next + 1;
            }
        } else {
            return {U"Erreur : caractère inattendu : " + Text(1, c) + U".", here, true};
        }
    }
    if (!resolved.empty()) {
        EvalResult r = finish_sequence(static_cast<long>(n));
        if (r.error) return r;
        sequence_value = std::move(r.value);
    }
    return {std::move(sequence_value), 0, false};
}

} // namespace orv
