#include "fec/load/fec_lines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <type_traits>

#include "base/invariant.h"
#include "engine/progress.h"
#include "fec/io/delimited.h"

namespace orv::line_reading {

namespace {

// How far a reader goes before it gives the pages it passed back.
constexpr size_t forget_bytes = size_t(8) << 20;

std::vector<TextBuild*> text_builds(RawFec& raw) {
    return {&raw.journal_code, &raw.journal_lib,  &raw.ecriture_num, &raw.compte_num,
            &raw.compte_lib,   &raw.comp_aux_num, &raw.comp_aux_lib, &raw.piece_ref,
            &raw.ecriture_lib, &raw.ecriture_let};
}

// Room for the lines a range of that size holds, so that the columns do not grow on the way.
void reserve_lines(RawFec& raw, size_t guess) {
    for (TextBuild* t : text_builds(raw)) t->codes.reserve(guess);
    for (auto* d : {&raw.ecriture_date, &raw.piece_date, &raw.valid_date, &raw.date_let})
        d->reserve(guess);
    raw.debit.reserve(guess);
    raw.credit.reserve(guess);
}

// After a sample of lines, the index of each dictionary still growing with the lines (entry
// numbers, references) is sized for the whole range. One whose growth slows down (accounts,
// labels) keeps a small index: sized for the range, its few texts would lie scattered over
// megabytes, and each lookup would miss the processor's caches.
void size_dictionaries(RawFec& raw, const std::vector<uint32_t>& at_half_sample, double scale) {
    const std::vector<TextBuild*> texts = text_builds(raw);
    for (size_t k = 0; k < texts.size(); ++k) {
        Dictionary& dict = texts[k]->dict;
        if (dict.size() > 256 && dict.size() >= at_half_sample[k] * 3 / 2)
            dict.reserve(static_cast<size_t>(dict.size() * scale));
    }
}

std::vector<uint32_t> dictionary_sizes(RawFec& raw) {
    std::vector<uint32_t> sizes;
    for (TextBuild* t : text_builds(raw)) sizes.push_back(t->dict.size());
    return sizes;
}

// One record's fields by the FEC column they hold; a column the record stops before is empty.
struct LineFields {
    const std::vector<std::string_view>& fields;
    const int* where;
    std::string_view operator()(Source s) const {
        const size_t k = static_cast<size_t>(where[s]);
        return k < fields.size() ? fields[k] : std::string_view();
    }
};

// Step 4 for one line: every field into its column, the first refusal into `error`.
class LineParser {
  public:
    LineParser(RawFec& raw, FecAnomalies& anomalies, const DelimitedReader& reader,
               const std::string& prefix, const int* where)
        : raw_(raw), anomalies_(anomalies), reader_(reader), prefix_(prefix) {
        for (int s = 0; s < SourceCount; ++s)
            fields_needed_ = std::max(fields_needed_, static_cast<size_t>(where[s] + 1));
    }

    bool push(const LineFields& f, Text& error) {
        push_texts(f);
        if (!push_account(f(CompteNum), error) || !push_dates(f, error)) return false;
        raw_.debit.push_back(amount(f, Debit));
        raw_.credit.push_back(amount(f, Credit));
        note_cut_short(f);
        return true;
    }

  private:
    double amount(const LineFields& f, Source s) {
        std::string_view v = f(s);
        auto d = read_amount(v);
        if (d) return *d;
        if (!v.empty()) note(s, v, "manquant");
        return NAN;
    }

    // The last date each column read, as its eight bytes: the lines of one entry, and the
    // entries of one day, repeat it.
    struct LastDate {
        uint64_t bytes = 0;
        int32_t days = no_date;
    };
    static std::optional<int32_t> date(LastDate& last, std::string_view v) {
        if (v.size() != 8) return read_yyyymmdd(v);
        uint64_t w;
        std::memcpy(&w, v.data(), 8);
        if (w == last.bytes && last.days != no_date) return last.days;
        auto d = read_yyyymmdd(v);
        if (d) last = {w, *d};
        return d;
    }

    // A date that does not read and is left missing.
    int32_t lenient_date(const LineFields& f, Source s, std::string_view v) {
        auto d = date(last_[s], v);
        if (d) return *d;
        if (!v.empty()) note(s, f(s), "manquant");
        return no_date;
    }

    void note(Source s, std::string_view value, const char* kept) {
        anomalies_.add({reader_.line(), std::string(source_names[s]), shown(value), kept});
    }

    // The cells of the columns the line stops before, padded as missing.
    void note_cut_short(const LineFields& f) {
        // Most lines hold every column: a line past the last one read stops before none.
        if (f.fields.size() >= fields_needed_) return;
        for (int s = 0; s < SourceCount; ++s)
            if (f.where[s] >= 0 && static_cast<size_t>(f.where[s]) >= f.fields.size())
                anomalies_.add({reader_.line(), std::string(source_names[s]), "",
                                "manquant (ligne trop courte)"});
    }

  public:
    // Every text column's lookups still waiting, done: before the codes or the dictionaries are
    // read, and before the file's bytes the fields point into are given back.
    void settle() {
        for (TextBuild* t : text_builds(raw_)) t->settle();
        raw_.code_etabt.settle();
    }

  private:
    // The account is looked up at once: its prefixes are read when it is new.
    void push_texts(const LineFields& f) {
        push_text(raw_.journal_code, f(JournalCode));
        push_text(raw_.journal_lib, f(JournalLib));
        push_text(raw_.ecriture_num, f(EcritureNum));
        push_text(raw_.compte_lib, f(CompteLib));
        push_text(raw_.comp_aux_num, f(CompAuxNum));
        push_text(raw_.comp_aux_lib, f(CompAuxLib));
        push_text(raw_.piece_ref, f(PieceRef));
        push_text(raw_.ecriture_lib, f(EcritureLib));
        push_text(raw_.ecriture_let, f(EcritureLet));
        if (raw_.has_code_etabt) push_text(raw_.code_etabt, f(CodeEtabt));
    }
    // A quoted field's text lives only until the next line: it is looked up at once.
    void push_text(TextBuild& t, std::string_view field) {
        if (field.empty() || reader_.in_data(field)) {
            t.push_ahead(field);
        } else {
            t.settle();
            t.push(field);
        }
    }

    // The account, and its six prefixes the first time it is met (step 13 reads them).
    bool push_account(std::string_view compte, Text& error) {
        if (compte.empty()) {
            error = fail_text(prefix_ + ", ligne " + std::to_string(reader_.line()) +
                              ", colonne CompteNum : numéro de compte absent.");
            return false;
        }
        raw_.compte_num.push(compte);
        if (raw_.compte_num.dict.size() <= checked_accounts_) return true;
        std::array<int64_t, 6> p{};
        for (size_t k = 6; k >= 1; --k) {
            std::string_view head = compte.substr(0, k);
            auto v = read_whole_prefix(head);
            if (!v) {
                error =
                    bad_cell("CompteNum", compte,
                             ": ses " + std::to_string(head.size()) + " premiers caractères « " +
                                 shown(head) + " » ne forment pas un nombre entier.");
                return false;
            }
            p[6 - k] = *v;
        }
        raw_.prefixes.push_back(p);
        checked_accounts_ = raw_.compte_num.dict.size();
        return true;
    }

    // Step 7: an entry or lettering date that is not a date stops the load; the other two are
    // missing then.
    bool push_dates(const LineFields& f, Text& error) {
        std::string_view ed = f(EcritureDate);
        auto e = ed.empty() ? std::optional<int32_t>(no_date) : date(last_[EcritureDate], ed);
        if (!e) {
            error = bad_cell("EcritureDate", ed, "n'est pas une date AAAAMMJJ valide.");
            return false;
        }
        raw_.ecriture_date.push_back(*e);
        raw_.piece_date.push_back(lenient_date(f, PieceDate, f(PieceDate)));
        raw_.valid_date.push_back(lenient_date(f, ValidDate, trim_bytes(f(ValidDate))));
        std::string_view dl = trim_bytes(f(DateLet));
        auto l = dl.empty() ? std::optional<int32_t>(no_date) : date(last_[DateLet], dl);
        if (!l) {
            error = bad_cell("DateLet", f(DateLet), "n'est pas une date AAAAMMJJ valide.");
            return false;
        }
        raw_.date_let.push_back(*l);
        return true;
    }

    Text bad_cell(const char* column, std::string_view value, const std::string& why) const {
        return fail_text(prefix_ + ", ligne " + std::to_string(reader_.line()) + ", colonne " +
                         column + " : « " + shown(value) + " » " + why);
    }

    RawFec& raw_;
    FecAnomalies& anomalies_;
    const DelimitedReader& reader_;
    const std::string& prefix_;
    size_t checked_accounts_ = 0;
    size_t fields_needed_ = 0; // the fields up to the last column read
    LastDate last_[SourceCount];
};

// The records between two offsets of the data, into `out`; the first failure stops it.
// `progress` is given to the calling thread's ranges only: the person is asked from that thread,
// told `done_before` bytes more than this range's.
void parse_range(std::string_view data, size_t begin, size_t end, size_t first_line, char separator,
                 const int* where, size_t width, const std::string& prefix, LinesRead& out,
                 const MappedFile* file, Progress* progress = nullptr, size_t done_before = 0) {
    out.begin = begin;
    out.end = end;
    out.first_line = first_line;
    RawFec& raw = out.raw;
    raw.has_code_etabt = where[CodeEtabt] >= 0;
    reserve_lines(raw, (end - begin) / 96 + 16);
    DelimitedReader reader(data.substr(0, end), separator);
    reader.skip_to(begin, first_line);
    LineParser parser(raw, out.anomalies, reader, prefix, where);
    // However the reading ends, no lookup is left waiting.
    struct Settle {
        LineParser& parser;
        ~Settle() { parser.settle(); }
    } settle{parser};
    std::vector<std::string_view> fields;
    size_t forgotten = begin;
    std::vector<uint32_t> at_half_sample;
    for (size_t seen = 1; reader.next(fields); ++seen) {
        if (seen == 2048) {
            parser.settle();
            at_half_sample = dictionary_sizes(raw);
        }
        if (seen == 4096) {
            parser.settle();
            size_dictionaries(raw, at_half_sample,
                              static_cast<double>(end - begin) /
                                  static_cast<double>(reader.position() - begin));
        }
        if (progress && seen % 1024 == 0 &&
            progress->should_stop(done_before + reader.position() - begin)) {
            out.error = Text(interruption_message);
            return;
        }
        if (fields.size() > width) {
            out.error = fail_text(prefix + ", ligne " + std::to_string(reader.line()) + " : " +
                                  std::to_string(fields.size()) +
                                  " champs alors que la ligne d'en-tête n'en compte que " +
                                  std::to_string(width) + ".");
            return;
        }
        if (!parser.push(LineFields{fields, where}, out.error)) return;
        // Every cell of the lines read so far is copied: their bytes are not needed any more.
        if (file && reader.position() - forgotten >= forget_bytes) {
            parser.settle();
            file->forget(forgotten, reader.position());
            forgotten = reader.position();
        }
    }
    // The part's last pages go with it, rather than once every part is read.
    if (file) {
        parser.settle();
        file->forget(forgotten, reader.position());
    }
    out.next_line = reader.next_line();
    if (reader.unclosed_quote()) {
        out.unclosed_quote = true;
        out.error = fail_text(prefix + ", ligne " + std::to_string(reader.line()) +
                              " : un champ ouvert par un guillemet n'est jamais refermé.");
    }
}

// Appends the lines of each part of `rest`, in order, to `a`, translating their codes into a's
// dictionaries.
void append_parts(RawFec& a, const std::vector<RawFec*>& rest) {
    // Part k's codes, then its column, go once translated; `added(k, remap, known)` follows,
    // with how many texts a's dictionary held before part k's were added.
    auto merge = [&rest](TextBuild& x, TextBuild RawFec::*column, auto added) {
        // Sized once for all the parts: growing the index part by part would rehash it each time.
        size_t texts = x.dict.size();
        for (RawFec* part : rest) texts += (part->*column).dict.size();
        x.dict.reserve(texts);
        for (size_t k = 0; k < rest.size(); ++k) {
            TextBuild& y = rest[k]->*column;
            const uint32_t known = x.dict.size();
            // Shifted by one as the codes are, so that a missing cell stays 0.
            std::vector<uint32_t> remap(y.dict.size() + 1, 0);
            const std::vector<uint32_t> codes = x.dict.intern_all(y.dict);
            for (uint32_t c = 0; c < codes.size(); ++c) remap[c + 1] = codes[c] + 1;
            x.codes.ensure_width(x.dict.size());
            x.codes.reserve(x.codes.size() + y.codes.size());
            for (size_t row = 0; row < y.codes.size(); ++row) x.codes.push(remap[y.codes.get(row)]);
            y.release();
            added(k, remap, known);
        }
        // The index is not looked up again: releasing them column by column keeps only one
        // column's indexes at a time beside the lines.
        x.dict.shrink();
        release_load_memory();
    };
    // Each column is merged on its own, on two threads, the largest dictionaries first; the
    // accounts' prefixes follow their codes.
    std::vector<std::function<void()>> tasks;
    for (TextBuild RawFec::*column :
         {&RawFec::ecriture_num, &RawFec::piece_ref, &RawFec::ecriture_lib, &RawFec::journal_code,
          &RawFec::journal_lib, &RawFec::compte_lib, &RawFec::comp_aux_num, &RawFec::comp_aux_lib,
          &RawFec::ecriture_let, &RawFec::code_etabt})
        tasks.push_back([&, column] { merge(a.*column, column, [](auto&&...) {}); });
    tasks.push_back([&] {
        merge(a.compte_num, &RawFec::compte_num,
              [&](size_t k, const std::vector<uint32_t>& remap, uint32_t known) {
                  for (uint32_t c = 0; c + 1 < remap.size(); ++c)
                      if (remap[c + 1] - 1 >= known && remap[c + 1] - 1 == a.prefixes.size())
                          a.prefixes.push_back(rest[k]->prefixes[c]);
              });
    });
    // Each part's column goes as soon as it is copied, and its pages with it: all the parts of a
    // column are never resident at once.
    auto join = [&rest](auto& x, auto column) {
        for (RawFec* part : rest) {
            auto& y = part->*column;
            x.insert(x.end(), y.begin(), y.end());
            std::decay_t<decltype(y)>().swap(y);
        }
        release_load_memory();
    };
    for (auto column :
         {&RawFec::ecriture_date, &RawFec::piece_date, &RawFec::valid_date, &RawFec::date_let})
        tasks.push_back([&, column] { join(a.*column, column); });
    for (auto column : {&RawFec::debit, &RawFec::credit})
        tasks.push_back([&, column] { join(a.*column, column); });
    on_two_threads(tasks);
}

} // namespace

std::optional<Header> read_header(std::string_view data, char separator, const std::string& prefix,
                                  Text& error) {
    Header h;
    // Only the start of the header is trimmed: a separator that ends every line, header
    // included, is one more (unnamed) column, not a line with a field too many.
    std::string_view line = first_line(data, h.body);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    std::vector<std::string_view> fields;
    DelimitedReader reader(line, separator);
    reader.next(fields);
    h.width = fields.size();
    for (int s = 0; s < SourceCount; ++s) h.where[s] = -1;
    for (size_t k = 0; k < fields.size(); ++k)
        for (int s = 0; s < SourceCount; ++s)
            if (h.where[s] < 0 && fields[k] == source_names[s]) h.where[s] = static_cast<int>(k);
    for (int s = 0; s < CodeEtabt; ++s)
        if (h.where[s] < 0) {
            error = fail_text(prefix + " : la colonne obligatoire " + std::string(source_names[s]) +
                              " manque dans la ligne d'en-tête.");
            return std::nullopt;
        }
    return h;
}

// Where a part of the file that starts at `body` ends: the first line end past `at`, or the end of
// the data. That line end may lie inside a quoted field; the part then ends on an open quote and
// the file is read again in one piece (read_lines).
size_t line_end_past(std::string_view data, size_t at) {
    size_t cut = data.find_first_of("\r\n", at);
    if (cut == std::string_view::npos) return data.size();
    if (data[cut] == '\r' && cut + 1 < data.size() && data[cut + 1] == '\n') return cut + 2;
    return cut + 1;
}

// The parts a large file is read in, as the offsets between them, `body` first and the data's end
// last, and the part that starts at the first line end past the middle. The two threads start with
// the two large parts on either side of that line end, 40 % of the bytes each; the small ones
// before it and at the end go to whichever thread is free first, so that neither waits long for
// the other when one runs slower.
struct Parts {
    std::vector<size_t> edges;
    size_t middle = 0;
};

Parts part_edges(std::string_view data, size_t body, size_t parallel_from) {
    const size_t bytes = data.size() - body;
    const size_t middle =
        bytes < parallel_from ? data.size() : line_end_past(data, body + bytes / 2);
    if (middle == data.size()) return {{body, data.size()}, 0};
    Parts p{{body}, 0};
    auto cut_at = [&](size_t permille, size_t below) {
        const size_t at = line_end_past(data, body + bytes * permille / 1000);
        if (at > p.edges.back() && at < below) p.edges.push_back(at);
    };
    for (size_t permille : {400u, 425u, 450u, 475u}) cut_at(permille, middle);
    p.middle = p.edges.size();
    p.edges.push_back(middle);
    for (size_t permille : {900u, 925u, 950u, 975u}) cut_at(permille, data.size());
    p.edges.push_back(data.size());
    return p;
}

namespace {

// A large file's lines: cut into parts, each part read on whichever of two threads is free, the
// parts' line numbers moved to where each starts, then the parts stitched into the first.
class PartsReader {
  public:
    PartsReader(std::string_view data, const Header& h, char separator, const std::string& prefix,
                Progress* progress, const MappedFile* file)
        : data_(data), h_(h), separator_(separator), prefix_(prefix), progress_(progress),
          file_(file) {}

    LinesRead read_whole() const {
        LinesRead all;
        parse_range(data_, h_.body, data_.size(), 2, separator_, h_.where, h_.width, prefix_, all,
                    file_, progress_);
        forget_all();
        return all;
    }

    LinesRead read_in_parts(const Parts& cut) {
        edges_ = cut.edges;
        parts_.resize(edges_.size() - 1);
        // The first part is reserved for the whole file, since the others are appended to it:
        // growing it then would hold both copies at once. Pages never written take no memory.
        reserve_lines(parts_[0].raw, (data_.size() - h_.body) / 96 + 16);
        read_each_part(cut.middle);
        if (std::optional<LinesRead> ended = renumber()) return std::move(*ended);
        // Every cell is copied by now: none of the file's pages needs to stay.
        forget_all();
        return stitch();
    }

  private:
    void forget_all() const {
        if (file_) file_->forget(0, data_.size());
    }

    void read_part(size_t k, Progress* ask) {
        LinesRead& part = parts_[k];
        // Numbered from 2 until the parts before it say where it starts.
        parse_range(data_, edges_[k], edges_[k + 1], 2, separator_, h_.where, h_.width, prefix_,
                    part, file_, ask, done_.load());
        // Only the first part's texts are looked up again; the others' are listed when merged,
        // and their indexes go at once.
        if (k > 0) {
            for (TextBuild* t : text_builds(part.raw)) t->dict.shrink();
            part.raw.code_etabt.dict.shrink();
        }
        if (!part.error.empty()) {
            for (size_t f = failed_.load(); k < f && !failed_.compare_exchange_weak(f, k);) {
            }
        }
        done_ += edges_[k + 1] - edges_[k];
    }

    // A thread's first part, then the small parts in order while any is left before the earliest
    // failure.
    void read_parts_from(size_t first, Progress* ask) {
        read_part(first, ask);
        for (size_t n; (n = next_.fetch_add(1)) < order_.size() && order_[n] < failed_.load();)
            read_part(order_[n], ask);
    }

    // The calling thread starts with the first part, the other with the middle one.
    void read_each_part(size_t other_first) {
        for (size_t k = 1; k < parts_.size(); ++k)
            if (k != other_first) order_.push_back(k);
        failed_ = parts_.size();
        std::exception_ptr failure;
        std::thread other([&] {
            try {
                read_parts_from(other_first, nullptr);
            } catch (const std::bad_alloc&) {
                failure = std::current_exception();
            } catch (const std::length_error&) {
                failure = std::current_exception();
            }
            // Whatever part it was reading is left unfinished: the calling thread's parts must
            // not wait on it, and the failure is said once both are done.
            if (failure) failed_ = 0;
        });
        try {
            read_parts_from(0, progress_);
        } catch (...) {
            failed_ = 0;
            other.join();
            throw;
        }
        other.join();
        if (failure) std::rethrow_exception(failure);
    }

    // Part by part in the file's order: each starts where the one before ends, and its line
    // numbers and anomalies move there. What the reading gives instead when the parts cannot be
    // stitched: the first failure, or the whole file read again in one piece.
    std::optional<LinesRead> renumber() {
        size_t first_line = 2;
        for (size_t k = 0; k < parts_.size(); ++k) {
            LinesRead& part = parts_[k];
            if (k + 1 < parts_.size() && part.unclosed_quote) {
                // A quoted field runs over the cut: the parts after it started inside it.
                parts_.clear();
                return read_whole();
            }
            if (k > 0) {
                const size_t shift = first_line - part.first_line;
                for (FecAnomaly& a : part.anomalies.listed) a.line += shift;
                part.first_line += shift;
                part.next_line += shift;
                if (!part.error.empty()) reword_failure(part, k);
            }
            if (!part.error.empty()) {
                forget_all();
                return std::move(part);
            }
            first_line = part.next_line;
        }
        return std::nullopt;
    }

    // A failure's message names its line: the part is read again, rarely, to word it. A failure
    // that names no line (a shortage of memory) may not come back.
    void reword_failure(LinesRead& part, size_t k) const {
        LinesRead again;
        parse_range(data_, edges_[k], edges_[k + 1], part.first_line, separator_, h_.where,
                    h_.width, prefix_, again, file_);
        if (!again.error.empty()) part.error = std::move(again.error);
    }

    // The parts after the first appended to it, their anomalies after its own.
    LinesRead stitch() {
        LinesRead& first = parts_[0];
        std::vector<RawFec*> rest;
        for (size_t k = 1; k < parts_.size(); ++k) {
            LinesRead& part = parts_[k];
            ORV_ASSERT(part.begin == parts_[k - 1].end);
            ORV_ASSERT(part.first_line == parts_[k - 1].next_line);
            rest.push_back(&part.raw);
            first.anomalies.count += part.anomalies.count;
            for (FecAnomaly& a : part.anomalies.listed)
                if (first.anomalies.listed.size() < FecAnomalies::max_listed)
                    first.anomalies.listed.push_back(std::move(a));
        }
        append_parts(first.raw, rest);
        return std::move(first);
    }

    std::string_view data_;
    const Header& h_;
    char separator_;
    const std::string& prefix_;
    Progress* progress_;
    const MappedFile* file_;
    std::vector<size_t> edges_;
    std::vector<LinesRead> parts_;
    // The parts neither thread starts with, in file order, and the next of them to take.
    std::vector<size_t> order_;
    std::atomic<size_t> next_{0};
    // The earliest part that failed: the parts after it are not worth reading, those before it
    // are read to the end, since a failure earlier in the file is the one to report.
    std::atomic<size_t> failed_{0};
    // The bytes of the parts done, for the progress the calling thread shows.
    std::atomic<size_t> done_{0};
};

} // namespace

// Step 4: every line of the file, read by two threads when it can be cut.
LinesRead read_lines(std::string_view data, const Header& h, char separator,
                     const std::string& prefix, Progress* progress, const MappedFile* file,
                     size_t parallel_from) {
    const Parts cut = part_edges(data, h.body, parallel_from);
    std::optional<ProgressStep> step;
    if (progress) {
        step.emplace(*progress, U"Lecture du fichier", data.size() - h.body);
        if (step->check_now()) {
            LinesRead interrupted;
            interrupted.error = Text(interruption_message);
            return interrupted;
        }
    }
    PartsReader reader(data, h, separator, prefix, progress, file);
    if (cut.edges.size() == 2) return reader.read_whole();
    return reader.read_in_parts(cut);
}

} // namespace orv::line_reading
