#include "company/detail/ownership.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/unicode.h"

namespace orv {

namespace {

// The outside shareholders: everything that owns the mother and is not named in the file.
const Text outside = U"X";

Text line_text(size_t line) { return from_ascii(std::to_string(line)); }

std::optional<double> read_fraction(std::u32string_view field) {
    std::string ascii;
    for (char32_t c : field) {
        if (c >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    size_t start = ascii.find_first_not_of(" \t");
    size_t end = ascii.find_last_not_of(" \t");
    if (start == std::string::npos) return std::nullopt;
    std::string_view s(ascii.data() + start, end + 1 - start);
    if (s.starts_with('+')) s.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

struct Record {
    std::vector<Text> fields;
    size_t line = 0; // where it starts, from 1
};

// Records of ";"-separated fields; a field opened by a double quote may hold ";", line ends and
// doubled double quotes. Blank lines give no record.
std::optional<Text> split_records(const Text& text, const Text& shown_file,
                                  std::vector<Record>& records) {
    size_t line = 1, i = 0;
    while (i < text.size()) {
        Record record{{}, line};
        Text field;
        bool any = false, quoted = false;
        while (i < text.size()) {
            char32_t c = text[i];
            if (quoted) {
                ++i;
                if (c == U'"') {
                    if (i < text.size() && text[i] == U'"') {
                        field.push_back(U'"');
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == U'\n') ++line;
                    field.push_back(c);
                }
                continue;
            }
            if (c == U'\r' || c == U'\n') break;
            ++i;
            any = true;
            if (c == U'"' && field.empty()) {
                quoted = true;
            } else if (c == U';') {
                record.fields.push_back(std::move(field));
                field.clear();
            } else {
                field.push_back(c);
            }
        }
        if (quoted)
            return U"guillemet non refermé dans le fichier '" + shown_file + U"' (ligne " +
                   line_text(record.line) + U").";
        record.fields.push_back(std::move(field));
        if (i < text.size() && text[i] == U'\r') ++i;
        if (i < text.size() && text[i] == U'\n') ++i;
        ++line;
        bool blank = !any || (record.fields.size() == 1 && trim(record.fields[0]).empty());
        if (!blank) records.push_back(std::move(record));
    }
    return std::nullopt;
}

struct Group {
    std::vector<Text> entities; // "X" first, then code-point order
    std::unordered_map<Text, int> index;
};

Group entity_list(const std::vector<Holding>& holdings) {
    std::vector<Text> names;
    names.reserve(holdings.size() * 2);
    for (const Holding& h : holdings) {
        names.push_back(h.holder);
        names.push_back(h.held);
    }
    // std::u32string compares code point by code point, the order the output needs.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::erase(names, outside);
    Group g;
    g.entities.reserve(names.size() + 1);
    g.entities.push_back(outside);
    for (Text& n : names) g.entities.push_back(std::move(n));
    for (size_t k = 0; k < g.entities.size(); ++k) g.index.emplace(g.entities[k], int(k));
    return g;
}

using SparseMatrix = Eigen::SparseMatrix<double>;
using Solver = Eigen::SparseLU<SparseMatrix, Eigen::COLAMDOrdering<int>>;

// Hager's estimate of the 1-norm of the inverse, from a handful of solves with A and with Aᵀ;
// infinity when one of those solves fails.
template <class Solve, class SolveTransposed>
double inverse_norm_estimate(Eigen::Index n, Solve solve, SolveTransposed solve_transposed) {
    constexpr double failed = std::numeric_limits<double>::infinity();
    Eigen::VectorXd x = Eigen::VectorXd::Constant(n, 1.0 / double(n));
    double estimate = 0;
    for (int round = 0; round < 5; ++round) {
        std::optional<Eigen::VectorXd> y = solve(x);
        if (!y) return failed;
        estimate = y->lpNorm<1>();
        if (!std::isfinite(estimate)) return failed;
        Eigen::VectorXd signs = y->unaryExpr([](double v) { return v >= 0 ? 1.0 : -1.0; });
        std::optional<Eigen::VectorXd> z = solve_transposed(signs);
        if (!z) return failed;
        Eigen::Index j = 0;
        double top = z->cwiseAbs().maxCoeff(&j);
        if (!std::isfinite(top)) return failed;
        if (top <= z->dot(x)) break;
        x.setZero();
        x[j] = 1;
    }
    return estimate;
}

double one_norm(const SparseMatrix& A) {
    double norm = 0;
    for (int k = 0; k < A.outerSize(); ++k) {
        double column = 0;
        for (SparseMatrix::InnerIterator it(A, k); it; ++it) column += std::abs(it.value());
        norm = std::max(norm, column);
    }
    return norm;
}

// Beyond this condition number the third decimal of a percentage is no longer trustworthy.
constexpr double max_condition = 1e10;

std::optional<Eigen::VectorXd> solve_exactly(const SparseMatrix& A, const Eigen::VectorXd& b) {
    Solver lu;
    lu.compute(A);
    if (lu.info() != Eigen::Success) return std::nullopt;
    auto solve = [&](const Eigen::VectorXd& v) -> std::optional<Eigen::VectorXd> {
        Eigen::VectorXd x = lu.solve(v);
        if (lu.info() != Eigen::Success || !x.allFinite()) return std::nullopt;
        return x;
    };
    auto solve_transposed = [&](const Eigen::VectorXd& v) -> std::optional<Eigen::VectorXd> {
        Eigen::VectorXd x = lu.transpose().solve(v);
        if (!x.allFinite()) return std::nullopt;
        return x;
    };
    std::optional<Eigen::VectorXd> x = solve(b);
    if (!x ||
        one_norm(A) * inverse_norm_estimate(A.rows(), solve, solve_transposed) > max_condition)
        return std::nullopt;
    return x;
}

// A cycle through thousands of entities fills the LU's factors in; an iterative solve takes
// milliseconds there. Its answer is kept only when every solve converged and the system is so
// well conditioned that the residual left cannot reach the printed decimals; anything else goes
// to the LU, which alone decides that a system is singular.
std::optional<Eigen::VectorXd> solve_iteratively(const SparseMatrix& A, const Eigen::VectorXd& b) {
    constexpr double tolerance = 1e-14;
    const SparseMatrix At = A.transpose();
    Eigen::BiCGSTAB<SparseMatrix> forward, backward;
    forward.setTolerance(tolerance);
    backward.setTolerance(tolerance);
    forward.setMaxIterations(1000);
    backward.setMaxIterations(1000);
    forward.compute(A);
    backward.compute(At);
    auto run = [](Eigen::BiCGSTAB<SparseMatrix>& solver,
                  const Eigen::VectorXd& v) -> std::optional<Eigen::VectorXd> {
        Eigen::VectorXd x = solver.solve(v);
        if (solver.info() != Eigen::Success || !x.allFinite()) return std::nullopt;
        return x;
    };
    std::optional<Eigen::VectorXd> x = run(forward, b);
    if (!x || (A * *x - b).norm() > 10 * tolerance * std::max(1.0, b.norm())) return std::nullopt;
    const double condition =
        one_norm(A) * inverse_norm_estimate(
                          A.rows(), [&](const Eigen::VectorXd& v) { return run(forward, v); },
                          [&](const Eigen::VectorXd& v) { return run(backward, v); });
    if (!(condition * tolerance <= 1e-9)) return std::nullopt;
    return x;
}

constexpr int iterative_block_size = 500;

// Holdings into one entity, from every holder: the columns of D.
struct Incoming {
    std::vector<int> start; // per entity, into `from` and `fraction`
    std::vector<int> from;
    std::vector<double> fraction;
};

Incoming incoming_holdings(int n, const std::map<std::pair<int, int>, double>& D) {
    Incoming in;
    in.start.assign(size_t(n) + 1, 0);
    for (const auto& [pair, fraction] : D)
        if (fraction != 0) ++in.start[size_t(pair.second) + 1];
    for (int k = 0; k < n; ++k) in.start[size_t(k) + 1] += in.start[size_t(k)];
    in.from.resize(size_t(in.start[size_t(n)]));
    in.fraction.resize(in.from.size());
    std::vector<int> next(in.start.begin(), in.start.end() - 1);
    for (const auto& [pair, fraction] : D) {
        if (fraction == 0) continue;
        int slot = next[size_t(pair.second)]++;
        in.from[size_t(slot)] = pair.first;
        in.fraction[size_t(slot)] = fraction;
    }
    return in;
}

// Strongly connected components of the holdings graph (Tarjan's, without recursion so that a
// long chain of holdings cannot exhaust the stack). Edges are walked from the held entity to its
// holders, so a component comes out after every component of its holders: holders first.
std::vector<std::vector<int>> components(int n, const Incoming& in) {
    std::vector<int> index(size_t(n), -1), low(size_t(n), 0), stack;
    std::vector<char> on_stack(size_t(n), 0);
    std::vector<std::vector<int>> found;
    std::vector<std::pair<int, int>> call; // entity, next incoming edge
    int counter = 0;
    for (int root = 0; root < n; ++root) {
        if (index[size_t(root)] >= 0) continue;
        call.push_back({root, in.start[size_t(root)]});
        index[size_t(root)] = low[size_t(root)] = counter++;
        stack.push_back(root);
        on_stack[size_t(root)] = 1;
        while (!call.empty()) {
            auto& [v, edge] = call.back();
            if (edge < in.start[size_t(v) + 1]) {
                int w = in.from[size_t(edge++)];
                if (index[size_t(w)] < 0) {
                    index[size_t(w)] = low[size_t(w)] = counter++;
                    stack.push_back(w);
                    on_stack[size_t(w)] = 1;
                    call.push_back({w, in.start[size_t(w)]});
                } else if (on_stack[size_t(w)]) {
                    low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
                }
                continue;
            }
            const int done = v;
            call.pop_back();
            if (!call.empty())
                low[size_t(call.back().first)] =
                    std::min(low[size_t(call.back().first)], low[size_t(done)]);
            if (low[size_t(done)] == index[size_t(done)]) {
                std::vector<int> component;
                int w = -1;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on_stack[size_t(w)] = 0;
                    component.push_back(w);
                } while (w != done);
                found.push_back(std::move(component));
            }
        }
    }
    return found;
}

// Solves r_S (I − D_SS) = b_S for one component; nothing when that block is singular or so badly
// conditioned that the third decimal of a percentage could not be trusted.
bool solve_block(const std::vector<int>& members, const Incoming& in, std::vector<int>& local,
                 Eigen::VectorXd& r) {
    const int size = int(members.size());
    if (size == 1) {
        const int e = members[0];
        double diagonal = 1;
        for (int k = in.start[size_t(e)]; k < in.start[size_t(e) + 1]; ++k)
            if (in.from[size_t(k)] == e) diagonal -= in.fraction[size_t(k)];
        if (!(std::abs(diagonal) > 1e-10)) return false;
        r[e] /= diagonal;
        return std::isfinite(r[e]);
    }
    for (int k = 0; k < size; ++k) local[size_t(members[size_t(k)])] = k;
    // (I − D_SS)ᵀ: row e holds the holdings into e.
    std::vector<Eigen::Triplet<double>> entries;
    Eigen::VectorXd b(size);
    for (int k = 0; k < size; ++k) {
        const int e = members[size_t(k)];
        b[k] = r[e];
        entries.emplace_back(k, k, 1.0);
        for (int j = in.start[size_t(e)]; j < in.start[size_t(e) + 1]; ++j)
            if (local[size_t(in.from[size_t(j)])] >= 0)
                entries.emplace_back(k, local[size_t(in.from[size_t(j)])], -in.fraction[size_t(j)]);
    }
    SparseMatrix A(size, size);
    A.setFromTriplets(entries.begin(), entries.end());
    A.makeCompressed();
    for (int e : members) local[size_t(e)] = -1;
    std::optional<Eigen::VectorXd> x;
    if (size >= iterative_block_size) x = solve_iteratively(A, b);
    if (!x) x = solve_exactly(A, b);
    if (!x) return false;
    for (int k = 0; k < size; ++k) r[members[size_t(k)]] = (*x)[k];
    return true;
}

// Row X of (I − D)⁻¹, that is r = uX + r·D, block by block: the components of the holdings
// graph in an order where every holder's block comes before the blocks it holds. A group is
// mostly a tree with a few cross-holdings, so most blocks are single entities and the few
// cycles are small; no fill-in spreads across the whole group as in one LU of the full matrix.
std::optional<Eigen::VectorXd> solve_interests(int n,
                                               const std::map<std::pair<int, int>, double>& D) {
    const Incoming in = incoming_holdings(n, D);
    std::vector<std::vector<int>> blocks = components(n, in);
    std::vector<int> block_of(static_cast<size_t>(n));
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int e : blocks[b]) block_of[size_t(e)] = int(b);
    Eigen::VectorXd r = Eigen::VectorXd::Zero(n);
    std::vector<int> local(size_t(n), -1);
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (int e : blocks[b]) {
            double value = e == 0 ? 1.0 : 0.0;
            for (int k = in.start[size_t(e)]; k < in.start[size_t(e) + 1]; ++k)
                if (block_of[size_t(in.from[size_t(k)])] != int(b))
                    value += r[in.from[size_t(k)]] * in.fraction[size_t(k)];
            r[e] = value;
        }
        if (!solve_block(blocks[b], in, local, r)) return std::nullopt;
    }
    return r;
}

} // namespace

HoldingsRead read_holdings(std::string_view bytes, const Text& shown_file) {
    HoldingsRead out;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3); // a BOM some editors write
    std::optional<Text> text = decode_utf8_strict(bytes);
    if (!text) {
        out.failure = U"le fichier de participations '" + shown_file + U"' n'est pas en UTF-8.";
        return out;
    }
    std::vector<Record> records;
    if (std::optional<Text> failure = split_records(*text, shown_file, records)) {
        out.failure = failure;
        return out;
    }
    bool all_numbers = true;
    for (Record& r : records) {
        const Text where = U"la ligne " + line_text(r.line) + U" du fichier '" + shown_file + U"'";
        if (r.fields.size() > 3) {
            out.failure = where + U" compte plus de trois champs.";
            return out;
        }
        r.fields.resize(3);
        if (r.fields[0].empty() || r.fields[1].empty()) {
            out.failure = where + U" a un nom de détenteur ou de détenu vide.";
            return out;
        }
        std::optional<double> fraction = read_fraction(r.fields[2]);
        if (!fraction) all_numbers = false;
        out.holdings.push_back(
            {std::move(r.fields[0]), std::move(r.fields[1]), fraction.value_or(0)});
    }
    if (!all_numbers) {
        out.holdings.clear();
        out.failure = U"certaines valeurs de la colonne 'Pourcentage' ne sont pas des nombres.";
    }
    return out;
}

InterestsResult compute_interests(const std::vector<Holding>& holdings, const Text& mother) {
    InterestsResult out;
    Group group = entity_list(holdings);
    auto m = group.index.find(mother);
    if (m == group.index.end()) {
        out.failure =
            U"La société mère '" + mother + U"' n'est pas présente dans la liste des entités.";
        return out;
    }
    const int n = int(group.entities.size());
    const int mother_index = m->second;
    // The last line of a pair wins.
    std::map<std::pair<int, int>, double> D;
    for (const Holding& h : holdings) D[{group.index[h.holder], group.index[h.held]}] = h.fraction;
    double held_by_named = 0;
    for (const auto& [pair, fraction] : D)
        if (pair.second == mother_index) held_by_named += fraction;
    D[{0, mother_index}] = 1.0 - held_by_named;

    std::optional<Eigen::VectorXd> r = solve_interests(n, D);
    if (!r) {
        out.failure = U"les participations ne déterminent pas les pourcentages d'intérêt : la "
                      U"matrice (I − D) n'est pas inversible, ou presque (par exemple deux "
                      U"entités qui se détiennent entièrement l'une l'autre). Aucun fichier "
                      U"écrit.";
        return out;
    }
    const Eigen::VectorXd& interest = *r;
    out.rows.reserve(size_t(n) - 1);
    out.rows.push_back({mother, interest[mother_index]});
    for (int k = 1; k < n; ++k)
        if (k != mother_index) out.rows.push_back({group.entities[size_t(k)], interest[k]});
    return out;
}

std::string percent_text(double interest) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, interest * 100.0,
                                   std::chars_format::fixed, 3);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("nan");
    if (text == "-0.000") text = "0.000";
    return text + "%";
}

std::string interests_file_text(const std::vector<Interest>& rows) {
    std::string out = "Entité;% intérêt";
    out += platform_line_end;
    for (const Interest& row : rows) {
        out += to_utf8(row.entity);
        out += ';';
        out += percent_text(row.interest);
        out += platform_line_end;
    }
    return out;
}

std::optional<Text> calc_pourcint(const std::filesystem::path& holdings_file, const Text& mother,
                                  const std::filesystem::path& output_file,
                                  const std::filesystem::path& root) {
    const Text shown_in = path_text(holdings_file);
    const std::filesystem::path in = root / holdings_file;
    std::error_code ec;
    if (!std::filesystem::exists(in, ec))
        return U"le fichier de participations '" + shown_in + U"' est introuvable.";
    FileContent content = read_whole_file(in);
    if (!content.ok)
        return U"le fichier de participations '" + shown_in + U"' n'a pas pu être lu : " +
               content.error;
    HoldingsRead holdings = read_holdings(content.bytes, shown_in);
    if (holdings.failure) return holdings.failure;
    InterestsResult interests = compute_interests(holdings.holdings, mother);
    if (interests.failure) return interests.failure;
    if (std::optional<Text> failure =
            write_file_atomically(root / output_file, interests_file_text(interests.rows)))
        return U"le fichier '" + path_text(output_file) + U"' n'a pas pu être écrit : " + *failure;
    return std::nullopt;
}

} // namespace orv
