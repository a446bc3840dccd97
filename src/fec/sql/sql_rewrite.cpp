#include <exception>
#include <vector>

#include "base/trace.h"
#include "base/unicode.h"
#include "engine/text_form.h"
#include "fec/sql/fec_sql.h"

namespace orv {

namespace {

constexpr std::u32string_view sql_keywords[] = {U"SELECT",   U"FROM",   U"WHERE",
                                                U"GROUP BY", U"HAVING", U"ORDER BY"};

// A value that keeps producing marks would otherwise rewrite the query for ever.
constexpr int max_substitutions = 10000;

char32_t ascii_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

// The keyword that starts at `i` as a whole word, or an empty view.
std::u32string_view keyword_at(std::u32string_view q, size_t i) {
    if (i > 0 && is_word_char(q[i - 1])) return {};
    for (std::u32string_view kw : sql_keywords) {
        if (q.size() - i < kw.size()) continue;
        bool same = true;
        for (size_t k = 0; k < kw.size() && same; ++k) same = ascii_upper(q[i + k]) == kw[k];
        const size_t after = i + kw.size();
        if (same && (after == q.size() || !is_word_char(q[after]))) return q.substr(i, kw.size());
    }
    return {};
}

bool begins_with_select(std::u32string_view q) {
    if (q.size() < 6) return false;
    for (size_t k = 0; k < 6; ++k)
        if (ascii_upper(q[k]) != U"SELECT"[k]) return false;
    return true;
}

struct Piece {
    Text text;
    bool keyword = false;
};

// Keywords as pieces of their own, the texts between them (possibly empty) as the others, so that
// texts and keywords alternate and a keyword is always followed by a text piece.
std::vector<Piece> cut_at_keywords(std::u32string_view q) {
    std::vector<Piece> pieces{{Text(), false}};
    size_t i = 0;
    while (i < q.size()) {
        std::u32string_view kw = keyword_at(q, i);
        if (kw.empty()) {
            pieces.back().text.push_back(q[i++]);
            continue;
        }
        pieces.push_back({Text(kw), true});
        pieces.push_back({Text(), false});
        i += kw.size();
    }
    return pieces;
}

bool is_keyword(const Piece& p, std::u32string_view upper) {
    if (!p.keyword || p.text.size() != upper.size()) return false;
    for (size_t k = 0; k < upper.size(); ++k)
        if (ascii_upper(p.text[k]) != upper[k]) return false;
    return true;
}

// Whatever follows FROM becomes the table; without FROM, the table goes after each select list.
Text force_table(std::u32string_view q) {
    std::vector<Piece> pieces = cut_at_keywords(q);
    bool has_from = false;
    for (const Piece& p : pieces) has_from = has_from || is_keyword(p, U"FROM");
    Text out;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const bool after_from = k > 0 && is_keyword(pieces[k - 1], U"FROM");
        out += has_from && after_from ? Text(U" multifec ") : pieces[k].text;
        if (!has_from && k > 0 && is_keyword(pieces[k - 1], U"SELECT")) out += U" FROM multifec ";
    }
    return trim(out);
}

struct Mark {
    size_t start = 0, length = 0; // the whole "###…###"
    Text expression;
};

// The leftmost "###" that a later "###" closes on the same line, closed by the nearest one.
std::optional<Mark> first_mark(std::u32string_view q) {
    for (size_t p = q.find(U"###"); p != Text::npos; p = q.find(U"###", p + 1)) {
        for (size_t e = p + 3; e + 3 <= q.size() && q[e] != U'\n'; ++e)
            if (q.substr(e, 3) == U"###")
                return Mark{p, e + 3 - p, Text(q.substr(p + 3, e - p - 3))};
    }
    return std::nullopt;
}

} // namespace

CallResult traitement_requete(std::u32string_view argument, const MarkEvaluator& evaluate) {
    Text query = argument.size() >= 2 ? trim(argument.substr(1, argument.size() - 2)) : Text();
    trace("requête : " + to_utf8(query));
    if (!begins_with_select(query))
        return {U"Erreur : La clause SELECT est manquante dans la requête SQL.", true};
    query = force_table(query);
    trace("requête réécrite : " + to_utf8(query));
    for (int n = 0; query.find(U"###") != Text::npos; ++n) {
        std::optional<Mark> mark = first_mark(query);
        if (!mark) break;
        if (n == max_substitutions)
            return {U"Erreur lors de l'évaluation de l'expression : " + mark->expression +
                        U" (plus de 10000 substitutions ###)",
                    true};
        EvalResult r;
        try {
            r = evaluate(mark->expression);
        } catch (const std::exception& e) {
            return {U"Erreur lors de l'évaluation : " + from_utf8(e.what()), true};
        }
        if (r.error)
            return {U"Erreur lors de l'évaluation de l'expression : " + mark->expression, true};
        query.replace(mark->start, mark->length, text_form(r.value));
    }
    trace("requête exécutée : " + to_utf8(query));
    return {Value(query), false};
}

} // namespace orv
