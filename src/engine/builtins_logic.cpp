#include "engine/detail/builtins_logic.h"

#include <cmath>
#include <exception>
#include <string>
#include <variant>

#include "base/frontend.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "engine/text_form.h"

namespace orv {

namespace {

struct Truths {
    std::vector<bool> values;
    std::optional<CallResult> failure;
};

// Every condition is evaluated, even after a decisive one: the effects of all of them happen.
Truths evaluate_conditions(const BuiltinCall& c) {
    Truths t;
    for (size_t k = 0; k < c.args.size(); ++k) {
        EvalResult r = c.evaluate(k);
        if (r.error) {
            t.failure = c.fail_within(U"Erreur dans l'évaluation de l'argument {argument} de la "
                                      U"fonction {name}",
                                      {{U"argument", BuiltinCall::echo(c.args[k])}});
            return t;
        }
        t.values.push_back(is_true(r.value));
    }
    return t;
}

Text between_quotes(std::u32string_view text) { return U"\"" + remove_char(text, U'"') + U"\""; }

// What the next requests will read back for a value. The empty text has no form of its own that
// reads back, and an empty entry would make every later request fail until the program is
// restarted; the empty quoted text reads back as the empty text.
Text kept_for_later_requests(const Value& v) {
    if (is_empty_text(v)) return U"\"\"";
    return text_form(v);
}

void set_variable(const BuiltinCall& c, const Text& variable, const Value& running,
                  const Text& kept) {
    c.variables.set(variable, running);
    c.ctx.state.variables_temporaires.set(variable, kept);
}

// The loop counter as held by its variable: a number text (the exact number form or the text
// form of début), or a value a formula stored there (DRC keeps values, not texts).
std::optional<double> counter_of(const Value* v) {
    if (!v) return std::nullopt;
    std::optional<double> d;
    if (auto t = std::get_if<Text>(v)) {
        if (*t == U"True" || *t == U"False") return *t == U"True" ? 1.0 : 0.0;
        d = read_number_text(*t);
    } else {
        d = number_to_double(*v);
    }
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

Text exact_form(double d) { return from_ascii(exact_number_form(d)); }

} // namespace

bool is_true(const Value& v) {
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto z = std::get_if<BigInt>(&v)) return sgn(*z) != 0;
    if (auto d = std::get_if<double>(&v)) return *d != 0.0;
    if (auto t = std::get_if<Text>(&v)) return !t->empty();
    return false;
}

CallResult builtin_si(const BuiltinCall& c) {
    if (!c.has_args(3))
        return c.fail(
            U"Erreur : La fonction {name} nécessite exactement 3 arguments : condition, alors, "
            U"sinon");
    EvalResult condition = c.evaluate(0);
    if (condition.error)
        return c.fail_within(U"Erreur dans la condition SI : {condition}",
                             {{U"condition", BuiltinCall::echo(c.args[0])}});
    // Only the branch taken is evaluated: the other may fail or have effects.
    try {
        EvalResult branch = c.evaluate(is_true(condition.value) ? 1 : 2);
        return {std::move(branch.value), branch.error};
    } catch (const std::exception& e) {
        return c.fail(U"Erreur dans l'évaluation de {name} : {detail}",
                      {{U"detail", from_utf8(e.what())}});
    }
}

CallResult builtin_ou(const BuiltinCall& c) {
    if (c.args.size() < 2)
        return c.fail(U"Erreur : La fonction {name} nécessite au moins 2 arguments");
    Truths t = evaluate_conditions(c);
    if (t.failure) return *t.failure;
    for (bool b : t.values)
        if (b) return {true, false};
    return {false, false};
}

CallResult builtin_et(const BuiltinCall& c) {
    if (c.args.size() < 2)
        return c.fail(U"Erreur : La fonction {name} nécessite au moins 2 arguments");
    Truths t = evaluate_conditions(c);
    if (t.failure) return *t.failure;
    for (bool b : t.values)
        if (!b) return {false, false};
    return {true, false};
}

CallResult builtin_oux(const BuiltinCall& c) {
    if (!c.has_args(2))
        return c.fail(U"Erreur : La fonction {name} nécessite exactement 2 arguments");
    Truths t = evaluate_conditions(c);
    if (t.failure) return *t.failure;
    return {t.values[0] != t.values[1], false};
}

CallResult builtin_drc(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(
            U"Erreur : La fonction {name} nécessite exactement 1 argument : nom de la variable");
    const Value last = c.ctx.state.last_valid_result;
    if (is_no_value(last)) return {NoValue{}, false};
    set_variable(c, trim(c.args[0]), last, kept_for_later_requests(last));
    return {last, false};
}

CallResult builtin_entvar(const BuiltinCall& c) {
    if (!c.has_args(2))
        return c.fail(U"Erreur : La fonction {name} nécessite exactement 2 arguments : texte et "
                      U"nom de la variable");
    // A label that fails is still shown: its message tells the person what went wrong.
    const Value label = unquoted(c.evaluate(0).value);
    const Text variable = trim(c.args[1]);
    const Value* current = c.variables.find(variable);
    std::optional<Text> answer = c.ctx.frontend.ask_text(U"Saisie de la variable", text_form(label),
                                                         current ? text_form(*current) : Text());
    if (!answer || trim(*answer).empty()) return {NoValue{}, false};

    // The answer is an expression; what cannot be read as one is kept as a text. A text is
    // quoted once only: quotes the person typed are dropped rather than doubled, since a text
    // wrapped twice would not read back at the next request.
    EvalResult r = c.evaluate(*answer);
    Text stored;
    if (r.error)
        stored = between_quotes(*answer);
    else if (auto number = short_number_form(r.value))
        stored = *number;
    else
        stored = between_quotes(text_form(r.value));
    set_variable(c, variable, stored, stored);
    trace("entvar:" + to_utf8(variable) + " " + to_utf8(stored));
    return {stored, false};
}

namespace {

struct LoopBounds {
    Value values[3]; // début, fin, pas as evaluated
    double debut = 0, fin = 0, pas = 0;
};

// The three bounds evaluated in order and checked: finite numbers, a step other than 0 that goes
// the way from début to fin. Otherwise the call pair to return.
std::variant<LoopBounds, CallResult> loop_bounds(const BuiltinCall& c) {
    LoopBounds b;
    for (size_t k = 1; k <= 3; ++k) {
        Argument a = c.argument(k, ArgumentReport::as_written);
        if (!a) return *a.failure;
        b.values[k - 1] = std::move(a.value);
    }
    trace("boucle_compteur:False");
    static constexpr std::u32string_view roles[] = {U"début", U"fin", U"pas"};
    double numbers[3];
    for (size_t k = 0; k < 3; ++k) {
        const Value& v = b.values[k];
        std::optional<double> d = is_number(v) ? number_to_double(v) : std::nullopt;
        if (!d || !std::isfinite(*d))
            return c.fail(U"Erreur : {name} : {role} ({argument}) doit être un nombre fini, reçu : "
                          U"{value}",
                          {{U"role", Text(roles[k])},
                           {U"argument", BuiltinCall::echo(c.args[k + 1])},
                           {U"value", text_form(v)}});
        numbers[k] = *d;
    }
    b.debut = numbers[0];
    b.fin = numbers[1];
    b.pas = numbers[2];
    if (b.pas == 0) return c.fail(U"Erreur : Le pas ne peut pas être égal à 0 dans {name}");
    if ((b.pas > 0 && b.debut > b.fin) || (b.pas < 0 && b.debut < b.fin))
        return c.fail(U"Erreur : Les valeurs de début, fin et pas de {name} sont incohérentes "
                      U"avec la direction de l'incrémentation");
    return b;
}

// The loop's counter in its variable, read afresh at every turn: a formula that changes the
// variable changes the loop.
class LoopCounter {
  public:
    LoopCounter(const BuiltinCall& c, Text variable) : c_(c), variable_(std::move(variable)) {}

    std::optional<double> read() const {
        const Value* v = c_.variables.find(variable_);
        const Text* t = v ? std::get_if<Text>(v) : nullptr;
        if (t && std::isfinite(written_value_) && !written_.empty() && *t == written_)
            return written_value_;
        return counter_of(v);
    }
    void write(double next) {
        written_ = exact_form(next);
        written_value_ = next;
        c_.variables.set(variable_, written_);
    }
    CallResult lost() const {
        const Value* v = c_.variables.find(variable_);
        return c_.fail(U"Erreur : {name} : la variable {variable} ne contient plus un nombre : "
                       U"{value}",
                       {{U"variable", variable_}, {U"value", v ? text_form(*v) : Text(U"None")}});
    }

  private:
    const BuiltinCall& c_;
    const Text variable_;
    // The counter's text as the loop last wrote it, and the number it stands for: while the
    // formula leaves it alone, it need not be read back from its text twice a turn.
    Text written_;
    double written_value_ = 0;
};

} // namespace

CallResult builtin_boucle_compteur(const BuiltinCall& c) {
    if (!c.has_args(5))
        return c.fail(U"Erreur : La fonction {name} nécessite exactement 5 arguments : variable, "
                      U"début, fin, pas, formule");
    auto checked = loop_bounds(c);
    if (auto* failure = std::get_if<CallResult>(&checked)) return std::move(*failure);
    const LoopBounds& b = std::get<LoopBounds>(checked);
    const double fin = b.fin, pas = b.pas;

    const Text variable = trim(c.args[0]);
    const std::u32string_view formula = c.args[4];
    c.variables.set(variable, text_form(b.values[0]));
    // The share done is a guide only: the formula may move the counter.
    const double planned = std::floor((fin - b.debut) / pas) + 1;
    ProgressStep step(c.ctx.state.progress, U"Tour",
                      planned > 0 && planned < 1e15 ? static_cast<uint64_t>(planned) : 0, true);
    long turns = 0;
    double counter = b.debut;
    LoopCounter loop(c, variable);
    for (;;) {
        std::optional<double> current = loop.read();
        if (!current) return loop.lost();
        counter = *current;
        if (!((pas > 0 && counter <= fin) || (pas < 0 && counter >= fin))) break;
        if (turns == max_loop_turns)
            return c.fail(U"Erreur : {name} : la boucle a dépassé {max} tours et a été arrêtée",
                          {{U"max", from_ascii(std::to_string(max_loop_turns))}});
        ++turns;
        if (step.should_stop(static_cast<uint64_t>(turns))) return c.fail(interruption_message);
        if (c.evaluate(formula).error)
            return c.fail_within(U"Erreur dans l'évaluation de la formule de calcul de {name}");
        current = loop.read();
        if (!current) return loop.lost();
        const double next = *current + pas;
        if (next == *current)
            return c.fail(U"Erreur : {name} : le pas {pas} est trop petit pour faire avancer le "
                          U"compteur {counter} : la boucle ne finirait jamais",
                          {{U"pas", text_form(b.values[2])}, {U"counter", exact_form(*current)}});
        loop.write(next);
    }
    // The counter has just passed fin: step back to the last value the formula ran for.
    c.variables.set(variable, exact_form(counter - pas));
    c.ctx.state.variables_temporaires.set(variable, text_form(*c.variables.find(variable)));
    return c.info(U"{name} : boucle compteur terminée avec succès.");
}

} // namespace orv
