/*
 * Examines tables of loaded FEC lines: it finds the lines without a twin, lists the FEC present
 * with their totals, measures memory and drops one FEC's lines. The list tells FEC apart by
 * SIREN_FEC, AAAAMM_FEC and Version, whereas the release goes by the first two and so takes all
 * versions at once. Columns are looked up by name, and without SIREN_FEC or AAAAMM_FEC the list is
 * empty and nothing is released.
 */
#include "fec/fec_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/builtin_frame.h"
#include "engine/text_form.h"
#include "fec/io/delimited.h"
#include "fec/load/loader_internals.h"
#include "fec/table/cell_reading.h"

namespace orv {

// The table is created on first use; the reference holds as long as fec.multifec keeps that table.
FecTable& multifec_of(FecState& fec) {
    if (!fec.multifec) fec.multifec = std::make_shared<FecTable>();
    return *fec.multifec;
}

// ---- Lines without a twin ---------------------------------------------------------------------

namespace {

// Left out of the comparison, so that the same line loaded under another period or version still
// counts as a twin.
bool identification_column(std::string_view name) {
    static constexpr std::string_view ids[] = {"SIREN_FEC", "AAAAMM_FEC", "Version", "CodeEntité",
                                               "Secteur",   "Périmètre",  "ANNEE",   "MOIS"};
    return std::find(std::begin(ids), std::end(ids), name) != std::end(ids);
}

// Numbers compare as values (a whole 2 equals the number 2.0; two not-a-numbers are equal),
// texts as texts, dates as dates; kinds never mix otherwise.
bool same_cell(const Column& c, size_t a, size_t b) {
    CellKind ka = c.kind_at(a), kb = c.kind_at(b);
    auto numeric = [](CellKind k) { return k == CellKind::Number || k == CellKind::Whole; };
    if (ka != kb && !(numeric(ka) && numeric(kb))) return false;
    switch (ka) {
    case CellKind::Missing:
        return true;
    case CellKind::String:
        return c.code(a) == c.code(b);
    case CellKind::Date:
        return c.date(a) == c.date(b);
    default: {
        // Compared as integers, since 9007199254740992 and 9007199254740993 become the same
        // double.
        if (ka == CellKind::Whole && kb == CellKind::Whole) return c.whole(a) == c.whole(b);
        double x = ka == CellKind::Whole ? static_cast<double>(c.whole(a)) : c.number(a);
        double y = kb == CellKind::Whole ? static_cast<double>(c.whole(b)) : c.number(b);
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    }
}

// Must agree with same_cell: cells equal there need equal hashes, or lines_without_twin would
// never compare them. That is why a whole 2 is hashed as the double 2.0. A collision only costs a
// comparison.
uint64_t cell_hash(const Column& c, size_t row) {
    uint64_t h = 0;
    switch (c.kind_at(row)) {
    case CellKind::Missing:
        h = 0x9e37;
        break;
    case CellKind::String:
        // The offsets keep a text code and a date of the same value from hashing alike.
        h = 0x1000000000ull + c.code(row);
        break;
    case CellKind::Date:
        h = 0x2000000000ull + static_cast<uint32_t>(c.date(row));
        break;
    case CellKind::Whole:
    case CellKind::Number: {
        double d =
            c.kind_at(row) == CellKind::Whole ? static_cast<double>(c.whole(row)) : c.number(row);
        // The bits are hashed, and not-a-numbers come in several bit patterns.
        if (std::isnan(d)) d = NAN;
        if (d == 0) d = 0; // -0.0 and 0.0 are equal
        std::memcpy(&h, &d, sizeof h);
        break;
    }
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
}

} // namespace

// Only lines with equal hashes are compared cell by cell. Hashes 7, 3, 7, 7 for rows 0 to 3 sort
// the rows as 1, 0, 2, 3; if rows 0 and 2 alone turn out equal, the result is 0, 1, 0, 1, where 1
// marks a line without a twin.
std::vector<uint8_t> lines_without_twin(const FecTable& table) {
    std::vector<const Column*> compared;
    for (const Column& c : table.columns())
        if (!identification_column(c.name())) compared.push_back(&c);
    const size_t rows = table.rows();
    std::vector<uint64_t> hashes(rows, 0);
    // The factor makes the hash depend on which column holds a value.
    for (const Column* c : compared)
        for (size_t row = 0; row < rows; ++row) hashes[row] = hashes[row] * 31 + cell_hash(*c, row);
    std::vector<uint32_t> order(rows);
    for (size_t i = 0; i < rows; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return hashes[a] != hashes[b] ? hashes[a] < hashes[b] : a < b;
    });
    std::vector<uint8_t> alone(rows, 1);
    auto same_line = [&](size_t a, size_t b) {
        for (const Column* c : compared)
            if (!same_cell(*c, a, b)) return false;
        return true;
    };
    for (size_t i = 0; i < rows;) {
        size_t j = i;
        while (j < rows && hashes[order[j]] == hashes[order[i]]) ++j;
        // Both lines of a pair are marked, so not even the first copy counts as alone.
        for (size_t a = i; a < j; ++a)
            for (size_t b = a + 1; b < j; ++b)
                if (same_line(order[a], order[b])) alone[order[a]] = alone[order[b]] = 0;
        i = j;
    }
    return alone;
}

// ---- Release ----------------------------------------------------------------------------------

size_t fec_liberer(FecTable& table, std::string_view siren, std::string_view period) {
    const Column* s = table.find("SIREN_FEC");
    const Column* p = table.find("AAAAMM_FEC");
    if (!s || !p) return 0;
    const size_t rows = table.rows();
    // Rows are marked first and removed together after the scan, so row numbers stay valid
    // meanwhile; missing cells never match, even for an empty siren or period.
    std::vector<uint8_t> keep(rows, 1);
    size_t removed = 0;
    for (size_t row = 0; row < rows; ++row) {
        Cell a = s->cell(row), b = p->cell(row);
        if (a.kind == CellKind::String && b.kind == CellKind::String && a.text == siren &&
            b.text == period) {
            keep[row] = 0;
            ++removed;
        }
    }
    if (removed) table.keep_rows(keep);
    return removed;
}

// ---- Memory and the list of loaded FEC ------------------------------------------------------

std::pair<double, double> mesure_memoire(const FecState& fec) {
    double available = 0;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") {
            available = static_cast<double>(kib) * 1024.0;
            break;
        }
    double held = fec.multifec ? static_cast<double>(fec.multifec->memory_bytes()) : 0.0;
    // Gibibytes available, then mebibytes held: a MemAvailable of 8388608 kB gives 8.0. The first
    // stays 0 when /proc/meminfo gives no such line.
    return {available / 1073741824.0, held / 1048576.0};
}

std::string format_fec_total(double total) {
    // Amounts near the limit of a double add up past it: say so rather than print "inf".
    if (!std::isfinite(total)) return "hors limites";
    // The largest double has 309 digits before the point.
    char buf[400];
    const auto written =
        std::to_chars(buf, buf + sizeof buf, std::fabs(total), std::chars_format::fixed, 2);
    std::string digits(buf, written.ptr);
    size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A space goes in where the digits left are a multiple of three: in 1234567, before the 2
        // and before the 5.
        if (i && (whole.size() - i) % 3 == 0) grouped.push_back(' ');
        grouped.push_back(whole[i]);
    }
    // An amount of -0.004 rounds to 0.00 and is shown without a sign.
    const bool negative = total < 0 && digits != "0.00";
    return (negative ? "-" : "") + grouped + digits.substr(point);
}

std::vector<FecListEntry> liste_FEC(const FecTable& table) {
    std::vector<FecListEntry> entries;
    const Column* s = table.find("SIREN_FEC");
    const Column* p = table.find("AAAAMM_FEC");
    const Column* v = table.find("Version");
    const Column* solde = table.find("Solde");
    if (!s || !p || !v) return entries;
    // Holds positions, not pointers, since entries may move as it grows; they are right until the
    // sort, which therefore comes after the loop.
    std::map<std::tuple<std::string, std::string, std::string>, size_t> index;
    for (size_t row = 0; row < table.rows(); ++row) {
        Cell a = s->cell(row), b = p->cell(row), c = v->cell(row);
        if (a.kind != CellKind::String || b.kind != CellKind::String || c.kind != CellKind::String)
            continue;
        auto key = std::make_tuple(std::string(a.text), std::string(b.text), std::string(c.text));
        auto [it, fresh] = index.try_emplace(key, entries.size());
        if (fresh) {
            FecListEntry e;
            std::tie(e.siren, e.period, e.version) = key;
            entries.push_back(std::move(e));
        }
        FecListEntry& e = entries[it->second];
        if (solde && !solde->is_missing(row)) {
            Cell x = solde->cell(row);
            if (x.kind == CellKind::Number || x.kind == CellKind::Whole) {
                // Only lines with a numeric Solde count, though a FEC without any is still listed.
                ++e.lines;
                // The total runs opposite to Solde: values 100 and -30 lower it by 70.
                e.total -= x.kind == CellKind::Number ? x.number : static_cast<double>(x.whole);
            }
        }
    }
    std::sort(entries.begin(), entries.end(), [](const FecListEntry& a, const FecListEntry& b) {
        return std::tie(a.siren, a.period, a.version) < std::tie(b.siren, b.period, b.version);
    });
    for (FecListEntry& e : entries)
        e.label = e.siren + " | " + e.period + " | " + e.version +
                  " (Nb lignes: " + std::to_string(e.lines) +
                  ", Solde FEC: " + format_fec_total(e.total) + ")";
    return entries;
}

} // namespace orv
