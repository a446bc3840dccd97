/*
 * Turns one FEC on disk into rows appended to the session's table, or into a French refusal
 * message. fec_charger drives the load: prepare_fec checks the name, finds the separator, maps the
 * file, reads its lines, joins the journal types and derives the columns, then fec_charger writes
 * the output files and the anomaly list and appends last. Refusals travel as text in
 * PrepareOutcome or CallResult, and a filled PrepareOutcome::fec is what marks a successful
 * preparation. The name test has to come before the rest, because the identity is later cut from
 * fixed positions of that name.
 */
#include "fec/load/fec_loader.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "base/file_io.h"
#include "base/heap.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/display.h"
#include "engine/text_form.h"
#include "fec/fec_store.h"
#include "fec/io/delimited.h"
#include "fec/io/separator.h"
#include "fec/load/fec_lines.h"
#include "fec/load/journal_types.h"
#include "fec/load/loader_internals.h"
#include "fec/load/processed_file.h"

namespace orv {

using line_reading::fail_text;
using line_reading::shown;

namespace {

// Accepts the ten ASCII digits alone; digits of other scripts are refused, so a name that passes
// keeps one byte per digit in UTF-8.
bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// For the traces: how long a step has run.
std::string milliseconds_since(std::chrono::steady_clock::time_point start) {
    // The steady clock keeps the figure right if the system time is adjusted during a load; the
    // cast drops fractions, so 12.9 ms shows as 12.
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count()) +
           " ms";
}

// Cuts after the last slash of either kind. A path ending in a slash gives an empty name, which
// the name test then refuses.
Text last_component(const Text& path) {
    size_t cut = path.find_last_of(U"/\\");
    return cut == Text::npos ? path : path.substr(cut + 1);
}

// Rebuilds a column so that its row k is the old row src[k]. Values are copied, not moved, because
// src may name a row several times, and v needs an entry for each row named.
template <class T> void gather(std::vector<T>& v, const std::vector<uint32_t>& src) {
    std::vector<T> out;
    out.reserve(src.size());
    for (uint32_t i : src) out.push_back(v[i]);
    v.swap(out);
}

// Same rebuilding for dictionary codes: the codes alone are rearranged, so the dictionary they
// point into stays valid.
void gather(CodeVector& v, const std::vector<uint32_t>& src) {
    CodeVector out;
    out.reserve(src.size());
    for (uint32_t i : src) out.push(v.get(i));
    v = std::move(out);
}

// Step 5: a line takes the type of every listing of its journal, repeated once per listing.
void join_journal_types(RawFec& raw, const JournalTypes& types) {
    const Dictionary& codes = raw.journal_code.dict;
    // One slot per journal code, plus a last one for lines that have no code. Types are looked up
    // once per distinct code instead of once per line.
    std::vector<std::vector<uint32_t>> matches(codes.size() + 1);
    auto lookup = [&](std::string_view utf8_code) {
        std::vector<uint32_t> found;
        auto it = types.find(std::string(utf8_code));
        // A journal absent from the list yields an empty vector, while one listed with an empty
        // type yields missing_code; both end as a missing type, but the second counts as a listing
        // and can repeat the line.
        if (it != types.end())
            for (const std::string& t : it->second)
                found.push_back(t.empty() ? missing_code : raw.journal_type.dict.intern(t));
        return found;
    };
    bool repeats = false;
    for (uint32_t c = 0; c < codes.size(); ++c) {
        // The dictionary holds Latin-1 and the journal types are keyed in UTF-8, so an accented
        // code would not match without the conversion.
        matches[c] = lookup(latin1_to_utf8(codes.at(c)));
        repeats |= matches[c].size() > 1;
    }
    matches[codes.size()] = lookup(""); // lines without a journal code
    repeats |= matches[codes.size()].size() > 1;
    auto match_of = [&](size_t row) -> const std::vector<uint32_t>& {
        uint32_t c = raw.journal_code.code(row);
        return matches[c == missing_code ? codes.size() : c];
    };
    const size_t rows = raw.rows();
    raw.journal_type.codes = CodeVector();
    raw.type_of_journal.clear();
    if (!repeats) {
        // Each line's type is taken while the columns are built, beside the other columns.
        for (uint32_t stored = 0; stored <= codes.size(); ++stored) {
            // The table is shifted by one on both sides so that 0 can mean missing: index 0 is a
            // line without journal code, index c + 1 is code c, and a value t + 1 is type t. With
            // codes 0 and 1, where code 0 has type 0 and code 1 is not listed, and no type for
            // missing codes, it holds 0, 1, 0.
            const auto& m = matches[stored == 0 ? codes.size() : stored - 1];
            raw.type_of_journal.push_back(m.empty() || m[0] == missing_code ? 0 : m[0] + 1);
        }
        // Here journal_type.codes stays empty and type_of_journal carries the answer; when lines
        // repeat, below, it is the reverse.
        return;
    }
    // The source row of each output row. If row 1 of three belongs to a journal listed twice, src
    // becomes 0, 1, 1, 2, and journal_type receives four codes in step with it.
    std::vector<uint32_t> src;
    src.reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        const auto& m = match_of(row);
        // A line whose journal is not listed is kept once with a missing type; without this branch
        // it would vanish from the load.
        if (m.empty()) {
            src.push_back(static_cast<uint32_t>(row));
            raw.journal_type.push_code(missing_code);
        }
        for (uint32_t t : m) {
            src.push_back(static_cast<uint32_t>(row));
            raw.journal_type.push_code(t);
        }
    }
    // Rearranged only after the loop above, since match_of reads journal_code by its original row
    // numbers. Text columns with no rows are skipped, as there is nothing to index; any column
    // left out of these lists would no longer line up with the others.
    for (TextBuild* t : {&raw.journal_code, &raw.journal_lib, &raw.ecriture_num, &raw.compte_num,
                         &raw.compte_lib, &raw.comp_aux_num, &raw.comp_aux_lib, &raw.piece_ref,
                         &raw.ecriture_lib, &raw.ecriture_let, &raw.code_etabt})
        if (t->size() != 0) gather(t->codes, src);
    for (auto* d : {&raw.ecriture_date, &raw.piece_date, &raw.valid_date, &raw.date_let})
        gather(*d, src);
    gather(raw.debit, src);
    gather(raw.credit, src);
}

} // namespace

// Checks 9 digits, "FEC", 8 digits and the extension, 24 characters in all, as in
// 123456789FEC20231231.txt. The length test comes first so that the fixed positions below exist.
// The digits are not checked as a real date, and a mixed-case extension such as .Txt is refused.
bool test_valdite_nom_FEC(std::u32string_view name) {
    if (name.size() != 24) return false;
    for (size_t i = 0; i < 9; ++i)
        if (!ascii_digit(name[i])) return false;
    if (name.substr(9, 3) != U"FEC") return false;
    for (size_t i = 12; i < 20; ++i)
        if (!ascii_digit(name[i])) return false;
    std::u32string_view ext = name.substr(20);
    return ext == U".txt" || ext == U".TXT";
}

namespace {

// Steps 1 to 3: the name, then the header's separator; the refusal's message otherwise.
std::optional<char> recognised_separator(const std::filesystem::path& file, const Text& path,
                                         const Text& name, Text& error) {
    // Tested apart from the name, although an empty path would fail that test too, so that the
    // person reads that no file was selected.
    if (path.empty()) {
        error = U"Erreur : Aucun FEC sélectionné";
        return std::nullopt;
    }
    if (!test_valdite_nom_FEC(name)) {
        error = U"Erreur : Nom de FEC " + name +
                U" non conforme. Le FEC doit être nommé sous la forme 999999999FECAAAAMM.TXT.";
        return std::nullopt;
    }
    Value sep = recherche_separateur(file);
    const Text* sep_text = std::get_if<Text>(&sep);
    // A result that is not text, or the text "E", counts as no separator found.
    if (!sep_text || *sep_text == U"E") {
        error = U"Erreur : FEC non reconnu.";
        return std::nullopt;
    }
    return static_cast<char>((*sep_text)[0]);
}

// Step 14's texts: from the file name, and the version without its double quotes at both ends.
FecIdentity fec_identity(const std::string& fname, const Value& version) {
    FecIdentity id;
    id.file_name = fname;
    id.siren = fname.substr(0, 9);
    // Year and month of the eight digits: 20231231 gives 202312. Byte offsets are right here
    // because the accepted name is pure ASCII.
    id.period = fname.substr(12, 6);
    trace("vvv:" + text_form_utf8(version));
    Text v = text_form(version);
    // Strips every quote at both ends and keeps inner ones, so ""V1"" becomes V1; a text made of
    // quotes alone becomes empty.
    size_t b = v.find_first_not_of(U'"');
    if (b == Text::npos)
        v.clear();
    else
        v = v.substr(b, v.find_last_not_of(U'"') + 1 - b);
    id.version = to_utf8(v);
    return id;
}

// The list beside the processed file, and the words the success message gains; an earlier list
// goes when this load has none.
Text write_anomalies(const Workspace& ws, const FecAnomalies& anomalies, const std::string& name) {
    const std::filesystem::path path = anomalies_file_path(name);
    if (anomalies.count == 0) {
        std::error_code ec;
        // The error code overload keeps a missing or locked old list from throwing; the result is
        // ignored and the load goes on.
        std::filesystem::remove(ws.at(path), ec);
        return {};
    }
    const Text n = from_ascii(anomaly_count_words(anomalies.count));
    // A list that cannot be written does not fail the load: the reason goes into the success
    // message instead.
    if (auto failure = write_file_atomically(ws.at(path), anomalies_text(anomalies)))
        return U" (" + n + U" : leur liste n'a pas pu être écrite dans " +
               from_utf8(path.string()) + U" : " + *failure + U")";
    return U" (" + n + U" : voir " + from_utf8(path.string()) + U")";
}

} // namespace

void release_load_memory() { give_back_free_heap(); }

std::filesystem::path anomalies_file_path(const std::string& fec_name) {
    std::filesystem::path processed = processed_file_path(fec_name);
    std::string name = processed.filename().string();
    // Drops the last extension of the processed file's name and keeps its folder, so the list sits
    // beside that file.
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return processed.parent_path() / std::filesystem::path(name + " anomalies.txt");
}

std::string anomaly_count_words(size_t count) {
    return std::to_string(count) + (count == 1 ? " anomalie" : " anomalies");
}

std::string anomalies_text(const FecAnomalies& anomalies) {
    std::string out = "Ligne;Colonne;Valeur lue;Valeur retenue\n";
    for (const FecAnomaly& a : anomalies.listed) {
        // Works on a copy, as the doubling changes the text. The search resumes two characters on,
        // past the pair just made: a"b becomes a""b and the next search starts at b. Resuming one
        // character on would find the inserted quote's twin and never end.
        std::string read = a.read;
        // The value goes between double quotes, doubled inside, as the exports write texts.
        for (size_t at = read.find('"'); at != std::string::npos; at = read.find('"', at + 2))
            read.insert(at, 1, '"');
        out += std::to_string(a.line) + ";" + a.column + ";\"" + read + "\";" + a.kept + "\n";
    }
    // count goes on rising after listed reaches its maximum, so the difference is what was left
    // out: 100001 counted and 100000 listed gives 1, hence the singular form.
    if (const size_t more = anomalies.count - anomalies.listed.size(); more == 1)
        out += "... et 1 autre anomalie non listée\n";
    else if (more > 1)
        out += "... et " + std::to_string(more) + " autres anomalies non listées\n";
    return out;
}

PrepareOutcome prepare_fec(const Workspace& ws, const Text& path, const Value& version,
                           const std::filesystem::path& journal_types, Progress* progress) {
    PrepareOutcome out;
    const auto start = std::chrono::steady_clock::now();
    const Text name = last_component(path);
    const std::filesystem::path file = ws.at(std::filesystem::path(to_utf8(path)));
    std::optional<char> separator = recognised_separator(file, path, name, out.error);
    if (!separator) return out;
    const std::string fname = to_utf8(name);
    const std::string prefix = "Erreur : FEC " + fname;
    MappedFile mapped;
    std::string reason;
    if (!mapped.open(file, reason)) {
        out.error = U"Erreur : FEC non reconnu.";
        return out;
    }
    // Whatever the reading made of a file that changed under it is thrown away, its refusal too.
    auto changed = [&] {
        // Leaves out.error alone when the file is unchanged, and otherwise overwrites whatever
        // refusal the reading had put there.
        if (!mapped.changed()) return false;
        out.error = fail_text(prefix + " : " + file_changed_while_reading + ".");
        return true;
    };
    std::optional<line_reading::Header> header =
        line_reading::read_header(mapped.bytes(), *separator, prefix, out.error);
    if (!header) {
        // The result is not needed, since the load stops either way; the call is for its effect on
        // the message.
        changed();
        return out;
    }
    prepare_heap_for_large_work();
    try {
        line_reading::LinesRead lines = line_reading::read_lines(
            mapped.bytes(), *header, *separator, prefix, progress, &mapped);
        // Has to precede the test of lines.error, so that a refusal caused by a file altered
        // mid-read is reported as the change.
        if (changed()) return out;
        if (!lines.error.empty()) {
            out.error = std::move(lines.error);
            return out;
        }
        FecIdentity id = fec_identity(fname, version);
        trace("fichier lu (" + milliseconds_since(start) + ")");
        JournalTypes types;
        bool present = false;
        if (auto f = read_journal_types(journal_types, id.siren, types, present)) {
            out.error = *f;
            return out;
        }
        join_journal_types(lines.raw, types);
        // The second reader's columns, merged into the first's, go back before the derivation.
        release_load_memory();
        // Lives until the end of the try block, so the step covers the derivation, and stays empty
        // when no progress is given.
        std::optional<ProgressStep> step;
        if (progress) {
            step.emplace(*progress, U"Colonnes calculées");
            if (step->check_now()) {
                out.error = Text(interruption_message);
                return out;
            }
        }
        PreparedFec prepared;
        prepared.anomalies = std::move(lines.anomalies);
        prepared.separator = *separator;
        prepared.lines = derive_fec_lines(lines.raw, id);
        trace("colonnes calculées (" + milliseconds_since(start) + ")");
        // Moved only now because the derivation above reads id.
        prepared.id = std::move(id);
        out.fec = std::move(prepared);
    } catch (const std::bad_alloc&) {
        out.error = fail_text(prefix + " : mémoire insuffisante pour le charger.");
    } catch (const std::length_error&) {
        out.error = fail_text(prefix + " : trop de textes différents pour le charger.");
    }
    return out;
}

CallResult fec_charger(FecState& state, Context& ctx, const Text& path, const Value& version) {
    // Whatever the outcome, the temporaries' memory goes back to the system at the end.
    struct Release {
        // Declared before the prepared lines, so it is destroyed after them: their memory is
        // already free when the heap is given back.
        ~Release() { release_load_memory(); }
    } release;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return milliseconds_since(start); };
    const Workspace& ws = ctx.workspace;
    Progress& progress = ctx.state.progress;
    PrepareOutcome p =
        prepare_fec(ws, path, version, ws.at(data_file(NomFichier_FEC_JOURNAUX)), &progress);
    if (!p.fec) return {std::move(p.error), true};
    trace("fec terminé (" + elapsed() + ")");
    PreparedFec& fec = *p.fec;
    if (auto failure = write_fec_outputs(ws, fec.lines, fec.id.file_name, fec.separator, &progress))
        return {from_utf8(*failure), true};
    // The last moment to stop: past this point the lines join the table.
    if (progress.check_now()) return {Text(interruption_message), true};

    trace("fichiers écrits (" + elapsed() + ")");
    const Text anomalies = write_anomalies(ws, fec.anomalies, fec.id.file_name);
    FecTable& table = multifec_of(state);
    // Taken before the move, which empties the lines. It counts derived rows, so a line repeated
    // by the journal types join counts each time.
    const size_t added = fec.lines.rows();
    char id[32];
    std::snprintf(id, sizeof id, "%p", static_cast<void*>(&table));
    trace(std::string("Avant chargement : ") + id + " " + std::to_string(table.rows()));
    try {
        table.append(std::move(fec.lines));
    } catch (const std::exception&) {
        // The wording relies on append leaving the table as it was when it throws.
        return {fail_text("Erreur : FEC " + fec.id.file_name +
                          " : mémoire insuffisante pour l'ajouter à MULTIFEC, rien n'a été "
                          "ajouté."),
                true};
    }
    trace(std::string("Après chargement : ") + id + " " + std::to_string(table.rows()));
    // The anomaly words are either empty or start with a space, so they follow the full stop
    // directly.
    show_info(ctx, U"FEC importé avec succès (" + from_ascii(std::to_string(added)) +
                       U" lignes ajoutées à MULTIFEC)." + anomalies);
    return {Text(), false};
}

} // namespace orv
