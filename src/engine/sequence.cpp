#include "engine/sequence.h"

#include <algorithm>
#include <cmath>

#include "base/invariant.h"
#include "base/stack_room.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "engine/detail/arithmetic.h"
#include "engine/detail/rewriting.h"
#include "engine/dispatcher.h"
#include "engine/lexer.h"
#include "engine/text_cap.h"
#include "engine/text_form.h"

namespace orv {

namespace {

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
    const size_t end = word_end(text, start);
    return {Text(text.substr(start, end - start)), end};
}

std::optional<size_t> trouver_prochaine_sequence(std::u32string_view text, size_t index) {
    const size_t end = comment_end(text, index + 1);
    if (end >= text.size()) return std::nullopt;
    return end;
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
            ORV_ASSERT(text[open.back()] == U'[');
            close_[open.back()] = static_cast<uint32_t>(i);
            open.pop_back();
        }
    }
}

std::optional<size_t> BracketIndex::match(std::u32string_view stretch, size_t open) const {
    const size_t offset = static_cast<size_t>(stretch.data() - text_.data());
    ORV_ASSERT(offset + open < text_.size() && text_[offset + open] == U'[');
    const uint32_t close = close_[offset + open];
    // A partner is a "]" after its "[", never inside the text between them.
    ORV_ASSERT(close == no_match || (close > offset + open && text_[close] == U']'));
    if (close == no_match || close >= offset + stretch.size()) return std::nullopt;
    return close - offset;
}

std::optional<size_t> matching_bracket(std::u32string_view text, size_t open,
                                       const BracketIndex* index) {
    if (index && index->covers(text)) return index->match(text, open);
    return matching_bracket(text, open);
}

namespace {

// The outermost text of a long request is indexed once, for every level below.
class OuterBracketIndex {
  public:
    OuterBracketIndex(CallBudget& calls, std::u32string_view text) : calls_(calls) {
        if (calls.depth == 1 && text.size() >= indexed_length &&
            text.size() < static_cast<size_t>(no_match)) {
            index_.emplace(text);
            calls.brackets = &*index_;
        }
    }
    OuterBracketIndex(const OuterBracketIndex&) = delete;
    OuterBracketIndex& operator=(const OuterBracketIndex&) = delete;
    ~OuterBracketIndex() {
        if (index_) calls_.brackets = nullptr;
    }

  private:
    CallBudget& calls_;
    std::optional<BracketIndex> index_;
};

// One reading of an expression, sequence by sequence: each sequence's names are replaced by the
// text form of their values, then the resolved text is evaluated when a separator ends it. Each
// step reads from `i_` and moves past what it read; an error it returns ends the reading.
class SequenceReader {
  public:
    SequenceReader(Context& ctx, std::u32string_view text, VariableMap& variables,
                   const FunctionMap& functions)
        : ctx_(ctx), text_(text), variables_(variables), functions_(functions) {
        resolved_.reserve(std::min<size_t>(text.size(), 256));
    }

    EvalResult run() {
        while (i_ < text_.size()) {
            if (auto stop = read_one()) return std::move(*stop);
        }
        if (!resolved_.empty()) {
            EvalResult r = finish_sequence(static_cast<long>(text_.size()));
            if (r.error) return r;
            sequence_value_ = std::move(r.value);
        }
        return {std::move(sequence_value_), 0, false};
    }

  private:
    std::optional<EvalResult> read_one() {
        const char32_t c = text_[i_];
        if (copied_as_is(c) || c == U',') {
            alone_.reset();
            resolved_.push_back(c == U',' ? U'.' : c);
            ++i_;
        } else if (c == U'"') {
            const size_t close = closing_quote(text_, i_);
            if (close == std::u32string_view::npos) return error_here(sequence_value_);
            alone_.reset();
            resolved_.append(text_.substr(i_, close + 1 - i_));
            i_ = close + 1;
        } else if (is_letter(c)) {
            return read_name();
        } else if (is_space(c)) {
            ++i_;
        } else if (c == U':' || c == section_sign) {
            return end_sequence(c);
        } else {
            return error_here(U"Erreur : caractère inattendu : " + Text(1, c) + U".");
        }
        return std::nullopt;
    }

    std::optional<EvalResult> read_name() {
        auto [name, after] = get_name(text_, i_);
        if (!name) return error_here(Text(U"Nom variable ou fonction invalide"));
        if (after < text_.size() && text_[after] == U'[') return read_call(*name, after);
        const Value* value = variables_.find(*name);
        if (!value) return error_here(U"Erreur : variable inconnue : " + *name + U".");
        if (auto stop = append(*value)) return stop;
        i_ = after;
        return std::nullopt;
    }

    std::optional<EvalResult> read_call(const Text& name, size_t open) {
        auto close = matching_bracket(text_, open, ctx_.state.calls.brackets);
        if (!close) return EvalResult{sequence_value_, static_cast<long>(open), true};
        // Views into this text: a deep nest of calls holds no copy of it per level.
        std::vector<std::u32string_view> args =
            split_arguments(text_.substr(open + 1, *close - open - 1), ctx_.state.calls.brackets);
        CallResult call = evaluate_function(ctx_, name, args, functions_, variables_);
        trace_call(name, args, call);
        if (call.error) return EvalResult{std::move(call.value), 0, true};
        const size_t before = resolved_.size();
        if (auto stop = append(std::move(call.value))) return stop;
        if (trace_enabled())
            trace("seqresolue:" + to_utf8(resolved_) + " " + to_utf8(resolved_.substr(before)));
        i_ = *close + 1;
        return std::nullopt;
    }

    // A value read from a name, in the sequence's text; kept aside as well when it makes up the
    // whole sequence so far and reads back as itself.
    template <class V> std::optional<EvalResult> append(V&& value) {
        const bool first = resolved_.empty();
        resolved_ += text_form(value);
        if (first && reads_back_as_itself(value))
            alone_ = std::forward<V>(value);
        else
            alone_.reset();
        if (exceeds_text_cap(resolved_.size())) return text_too_long(ctx_, here());
        return std::nullopt;
    }

    std::optional<EvalResult> end_sequence(char32_t separator) {
        ctx_.state.last_valid_result = NoValue{};
        EvalResult r = finish_sequence(here());
        if (r.error) return r;
        sequence_value_ = r.value;
        ctx_.state.last_valid_result = std::move(r.value);
        resolved_.clear();
        if (separator == U':') {
            ++i_;
            return std::nullopt;
        }
        auto next = trouver_prochaine_sequence(text_, i_);
        if (!next) return EvalResult{Text(U" "), 0, true};
        i_ = *next + 1;
        return std::nullopt;
    }

    // The value of a sequence that is one call or one variable and nothing else, when reading
    // its text form again would give it back unchanged.
    EvalResult finish_sequence(long position) {
        if (alone_) {
            EvalResult r{std::move(*alone_), 0, false};
            alone_.reset();
            return r;
        }
        return evaluate_resolved_text(resolved_, position);
    }

    long here() const { return static_cast<long>(i_); }
    std::optional<EvalResult> error_here(Value message) const {
        return EvalResult{std::move(message), here(), true};
    }

    Context& ctx_;
    std::u32string_view text_;
    VariableMap& variables_;
    const FunctionMap& functions_;
    size_t i_ = 0;
    Text resolved_;
    Value sequence_value_ = NoValue{};
    std::optional<Value> alone_;
};

} // namespace

EvalResult evaluate_expression(Context& ctx, std::u32string_view text, VariableMap& variables,
                               const FunctionMap& functions) {
    DepthGuard guard(ctx);
    if (guard.refused()) return {depth_limit_message(), 0, true};
    OuterBracketIndex index(guard.calls, text);
    return SequenceReader(ctx, text, variables, functions).run();
}

} // namespace orv
