#include "fec/export/table_text.h"

#include "base/unicode.h"
#include "fec/export/shared_writing.h"
#include "fec/export/table_text_cells.h"
#include "fec/export/table_text_columns.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orv {

namespace {

using namespace table_text;

bool is_processed_comma_column(std::string_view name) {
    return name == "Débit" || name == "Crédit" || name == "Solde" || name == "MtTVA" ||
           name == "BaseTVA" || name == "EcritureTxTVA";
}

// The output goes to the file in blocks of about this size.
constexpr size_t block_bytes = size_t(128) << 10;

// Writes to the file in blocks, or, without a file, keeps a share of the lines in memory.
class Writer {
  public:
    Writer(AtomicFile* out, const TableTextOptions& options) : out_(out), opt_(options) {
        buf_.resize(block_bytes + slack);
    }

    // Room for `n` bytes, and the slack past them, from the returned position on.
    char* room(size_t n) {
        if (pos_ + n + slack > buf_.size()) {
            if (out_) {
                flush();
                if (n + slack > buf_.size()) buf_.resize(n + slack);
            } else {
                buf_.resize(std::max(buf_.size() * 2, pos_ + n + slack));
            }
        }
        return buf_.data() + pos_;
    }
    // What was written into the room ends at `o`.
    void done(char* o) { pos_ = static_cast<size_t>(o - buf_.data()); }
    void put(std::string_view bytes) {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        pos_ += bytes.size();
    }
    void put(char c) {
        *room(1) = c;
        ++pos_;
    }
    // After each line: a full block goes to the file.
    void line_done() {
        if (out_ && pos_ >= block_bytes) flush();
    }
    // What a writer without a file holds, taken: it starts again empty.
    std::string_view take() {
        const std::string_view held(buf_.data(), pos_);
        pos_ = 0;
        return held;
    }
    // False when the text cannot be encoded; `bad` then holds the character.
    bool text(std::string_view utf8, std::string& bad) {
        std::string_view bytes = utf8;
        if (opt_.latin1 && !is_ascii(utf8)) {
            auto l = utf8_to_latin1(utf8, &bad);
            if (!l) return false;
            scratch_ = std::move(*l);
            bytes = scratch_;
        }
        bool quote = false;
        for (char c : bytes)
            if (c == opt_.separator || c == '"' || c == '\r' || c == '\n') {
                quote = true;
                break;
            }
        if (quote) put('"');
        for (size_t at = 0; at < bytes.size() && !stopped_; at += cell_piece_bytes) {
            const std::string_view piece = bytes.substr(at, cell_piece_bytes);
            if (!quote) {
                put(piece);
            } else {
                char* o = room(2 * piece.size());
                for (char c : piece) {
                    if (c == '"') *o++ = '"';
                    *o++ = c;
                }
                done(o);
            }
            if (bytes.size() > cell_piece_bytes) {
                flush();
                stopped_ = opt_.progress && opt_.progress->should_stop(0);
            }
        }
        if (quote) put('"');
        return true;
    }
    // The person stopped the writing inside a large cell.
    bool stopped() const { return stopped_; }
    // Dates repeat from line to line: each day's text is kept in a small table by day number.
    char* date(int32_t days, char* o) {
        DateText& d = dates_[static_cast<uint32_t>(days) % date_slots];
        if (d.length == 0 || d.days != days) {
            d.days = days;
            d.length = static_cast<uint8_t>(put_date(days, d.text) - d.text);
        }
        std::memcpy(o, d.text, sizeof d.text);
        return o + d.length;
    }
    bool flush() {
        bool ok = out_->write({buf_.data(), pos_});
        pos_ = 0;
        return ok;
    }

  private:
    struct DateText {
        int32_t days = 0;
        uint8_t length = 0; // 0 while the slot is free
        char text[16];
    };
    static constexpr size_t date_slots = 1024;

    AtomicFile* out_;
    const TableTextOptions& opt_;
    std::string buf_;
    size_t pos_ = 0;
    std::string scratch_;
    bool stopped_ = false;
    std::vector<DateText> dates_ = std::vector<DateText>(date_slots);
};

// The header line, and which columns take a decimal comma; false, with the fault, when a
// column's name cannot be encoded.
bool write_header(Writer& w, const std::vector<Column>& columns, const TableTextOptions& options,
                  std::vector<uint8_t>& comma, TableTextResult& result) {
    comma.assign(columns.size(), 0);
    std::string bad;
    for (size_t k = 0; k < columns.size(); ++k) {
        comma[k] = options.processed_file && is_processed_comma_column(columns[k].name());
        if (k) w.put(options.separator);
        if (!w.text(columns[k].name(), bad)) {
            result.ok = false;
            result.fault = EncodingFault{SIZE_MAX, columns[k].name(), columns[k].name(), bad};
            return false;
        }
    }
    w.put("\r\n");
    return true;
}

void interrupted(TableTextResult& result) {
    result.ok = false;
    result.error = to_utf8(interruption_message);
}

// A text cell, from its encoded dictionary entry when there is one; false, with the fault or
// the interruption, when the writing ends there.
bool write_text_cell(Writer& w, const Column& col, const EncodedTexts& encoded, size_t row,
                     TableTextResult& result) {
    if (!encoded.bad.empty()) {
        const uint32_t c = col.code(row);
        if (!encoded.bad[c]) {
            w.put(encoded.at(c));
            return true;
        }
    }
    std::string_view t = col.mixed() ? col.cell(row).text : col.dictionary().at(col.code(row));
    std::string bad;
    if (!w.text(t, bad)) {
        result.ok = false;
        result.fault = EncodingFault{row, col.name(), std::string(t), bad};
        return false;
    }
    if (w.stopped()) {
        interrupted(result);
        return false;
    }
    return true;
}

// One cell of a column written one cell at a time, as its kind on this line says.
bool write_cell(Writer& w, const ColumnWay& cw, bool nan_written, size_t row,
                TableTextResult& result) {
    const Column& col = *cw.column;
    char* o = w.room(32);
    switch (col.kind_at(row)) {
    case CellKind::Missing:
        break;
    case CellKind::String:
        return write_text_cell(w, col, *cw.encoded, row, result);
    case CellKind::Number:
        if (const double d = col.number(row); d == d || nan_written) o = put_number(d, cw.mark, o);
        break;
    case CellKind::Whole:
        o = put_whole(col.whole(row), o);
        break;
    case CellKind::Date:
        o = w.date(col.date(row), o);
        break;
    }
    w.done(o);
    return true;
}

// Lines go out in blocks: the cells of each column over the whole block first, one column after
// the other, then the lines from those pieces. Reading some forty columns side by side, line
// after line, outran the processor's prefetching; one column at a time reads each in order.
constexpr size_t block_lines = 64;
// The person may stop the writing every this many lines, whole blocks.
constexpr size_t progress_lines = 256;
static_assert(progress_lines % block_lines == 0);
// A formatted number, whole number or date takes at most this many bytes.
constexpr size_t formatted_bytes = 32;

// The last texts of a column's numbers, by value: zeros, rates and account prefixes repeat from
// line to line, and copying a text is cheaper than writing it again.
struct FormattedText {
    uint64_t key = 0;
    uint32_t length = 0; // 0 while the slot is free
    char text[24];
};
constexpr size_t formatted_slots = 128;

// One cell's bytes, ready to copy with copy_padded.
struct Piece {
    const char* bytes = nullptr;
    uint32_t length = 0;
};
// The length of a cell written one at a time, when its line is.
constexpr uint32_t written_alone = UINT32_MAX;

class LineBlock {
  public:
    LineBlock(const std::vector<ColumnWay>& ways, bool nan_written)
        : ways_(ways), nan_written_(nan_written), pieces_(block_lines * ways.size()) {
        for (const ColumnWay& cw : ways_)
            if (cw.way == Way::Numbers || cw.way == Way::Wholes || cw.way == Way::Dates)
                ++formatted_columns_;
        formatted_.resize(block_lines * formatted_bytes * formatted_columns_ + slack);
        caches_.resize(formatted_slots * formatted_columns_);
        late_.reserve(block_lines);
        for (size_t k = 0; k < ways_.size(); ++k)
            if (ways_[k].way == Way::Same)
                for (size_t i = 0; i < block_lines; ++i)
                    pieces_[i * ways_.size() + k] = {
                        ways_[k].same.data(), static_cast<uint32_t>(ways_[k].same.size() - slack)};
    }

    // The pieces of `rows` (the block's lines to write), column after column.
    void fill(Writer& w, const std::vector<size_t>& rows) {
        char* formatted = formatted_.data();
        FormattedText* cache = caches_.data();
        for (size_t k = 0; k < ways_.size(); ++k) {
            const ColumnWay& cw = ways_[k];
            Piece* column = pieces_.data() + k;
            if (cw.way == Way::Texts) {
                fill_texts(cw, rows, column);
            } else if (cw.way == Way::Same) {
                // Set once, when the block was made.
            } else if (cw.way == Way::Cells) {
                for (size_t i = 0; i < rows.size(); ++i)
                    column[i * ways_.size()].length = written_alone;
            } else {
                fill_formatted(w, cw, rows, column, formatted, cache);
                formatted += block_lines * formatted_bytes;
                cache += formatted_slots;
            }
        }
    }
    // The pieces of the block's `i`th line.
    const Piece* line(size_t i) const { return pieces_.data() + i * ways_.size(); }

  private:
    void fill_texts(const ColumnWay& cw, const std::vector<size_t>& rows, Piece* column) const {
        const Column& col = *cw.column;
        const char* bytes = cw.encoded->bytes.data();
        const uint64_t* offsets = cw.encoded->offsets.data();
        const size_t width = ways_.size();
        // A whole block of consecutive lines, the bulk of any table: its codes read at once, and
        // its missing cells from one word of the mask.
        if (rows.size() == block_lines && rows[0] % 64 == 0 &&
            rows.back() == rows[0] + block_lines - 1) {
            uint32_t codes[block_lines];
            col.codes(rows[0], block_lines, codes);
            const uint64_t missing = col.missing_word(rows[0]);
            for (size_t i = 0; i < block_lines; ++i) {
                const uint32_t c = codes[i];
                column[i * width] = missing >> i & 1
                                        ? Piece{cw.end, cw.end_length}
                                        : Piece{bytes + offsets[c],
                                                static_cast<uint32_t>(offsets[c + 1] - offsets[c])};
            }
            return;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            Piece& p = column[i * width];
            const size_t row = rows[i];
            if (col.is_missing(row)) {
                p = {cw.end, cw.end_length};
                continue;
            }
            const uint32_t c = col.code(row);
            p = {bytes + offsets[c], static_cast<uint32_t>(offsets[c + 1] - offsets[c])};
        }
    }
    // An amount packed in cents (or whole units) is written from its whole number, and kept in
    // the cache under it: the double, its division and put_cents's checks cost more than the
    // digits. Other values go through the double and around the cache, whose keys are then
    // always the column's packed multiples.
    char* number_text(const ColumnWay& cw, size_t row, char* o, FormattedText* cache) {
        constexpr int64_t whole_limit = 10000000000000; // 1e13: in cents, below 1e15 either way
        const NumberVector& numbers = cw.column->numbers();
        const double scale = numbers.scale();
        int64_t v;
        if ((scale == 100 || scale == 1) && numbers.multiple(row, v) && v > -whole_limit &&
            v < whole_limit)
            return cached(cache, static_cast<uint64_t>(v), o, [&](char* t) {
                return put_whole_cents(scale == 1 ? v * 100 : v, cw.mark, t);
            });
        const double d = numbers[row];
        return d == d || nan_written_ ? put_number(d, cw.mark, o) : o;
    }
    // The text of `key` from the cache, or written by `format` straight into `o` (a line's room
    // of formatted_bytes); a text written is kept in the cache once the column's block is done
    // (keep_late): read back at once, it would make the processor wait for the stores that just
    // wrote it.
    template <class Format>
    char* cached(FormattedText* cache, uint64_t key, char* o, Format format) {
        FormattedText& slot = cache[(key * 0x9E3779B97F4A7C15u) >> 57];
        if (slot.length != 0 && slot.key == key) {
            std::memcpy(o, slot.text, sizeof slot.text);
            return o + slot.length;
        }
        char* const end = format(o);
        late_.push_back({&slot, key, o, static_cast<uint32_t>(end - o)});
        return end;
    }
    void keep_late() {
        for (const Late& l : late_) {
            l.slot->key = l.key;
            l.slot->length = l.length;
            std::memcpy(l.slot->text, l.text, sizeof l.slot->text);
        }
        late_.clear();
    }
    void fill_formatted(Writer& w, const ColumnWay& cw, const std::vector<size_t>& rows,
                        Piece* column, char* formatted, FormattedText* cache) {
        const Column& col = *cw.column;
        const size_t width = ways_.size();
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t row = rows[i];
            char* const start = formatted + i * formatted_bytes;
            char* o = start;
            if (!col.is_missing(row)) {
                if (cw.way == Way::Numbers) {
                    o = number_text(cw, row, o, cache);
                } else if (cw.way == Way::Wholes) {
                    const int64_t v = col.whole(row);
                    o = cached(cache, static_cast<uint64_t>(v), o,
                               [&](char* t) { return put_whole(v, t); });
                } else {
                    o = w.date(col.date(row), o);
                }
            }
            std::memcpy(o, cw.end, 2);
            o += cw.end_length;
            column[i * width] = {start, static_cast<uint32_t>(o - start)};
        }
        keep_late();
    }

    const std::vector<ColumnWay>& ways_;
    bool nan_written_;
    std::vector<Piece> pieces_;
    size_t formatted_columns_ = 0;
    std::string formatted_;
    std::vector<FormattedText> caches_;
    struct Late {
        FormattedText* slot;
        uint64_t key;
        const char* text;
        uint32_t length;
    };
    std::vector<Late> late_;
};

bool write_line(Writer& w, const std::vector<ColumnWay>& ways, const Piece* pieces,
                size_t line_bound, const TableTextOptions& options, size_t row,
                TableTextResult& result) {
    // A table without columns still has its lines.
    if (ways.empty()) w.put("\r\n");
    char* o = w.room(line_bound);
    const size_t width = ways.size();
    for (size_t k = 0; k < width; ++k) {
        const Piece p = pieces[k];
        if (p.length == written_alone) {
            w.done(o);
            if (!write_cell(w, ways[k], options.processed_file, row, result)) return false;
            w.put({ways[k].end, ways[k].end_length});
            o = w.room(line_bound);
            continue;
        }
        copy_padded(o, p.bytes, p.length);
        o += p.length;
    }
    w.done(o);
    w.line_done();
    return true;
}

TableTextResult& flush_failed(AtomicFile& out, TableTextResult& result) {
    result.ok = false;
    std::string reason;
    out.close(reason);
    result.error = reason.empty() ? "écriture impossible" : reason;
    return result;
}

// The lines from `first` to `end` (those selected), in blocks; false, with the result, when the
// writing ends there. `ask` lets the person stop it between blocks.
bool write_rows(Writer& w, LineBlock& block, std::vector<size_t>& lines,
                const std::vector<ColumnWay>& ways, size_t line_bound,
                const std::vector<uint8_t>* select, size_t first, size_t end,
                const TableTextOptions& options, Progress* ask, TableTextResult& result) {
    for (size_t from = first; from < end; from += block_lines) {
        if (ask && from % progress_lines == 0 && ask->should_stop(from)) {
            // The file is left unfinished, and its caller never commits it.
            interrupted(result);
            return false;
        }
        lines.clear();
        for (size_t row = from; row < std::min(end, from + block_lines); ++row)
            if (!select || (*select)[row]) lines.push_back(row);
        block.fill(w, lines);
        for (size_t i = 0; i < lines.size(); ++i)
            if (!write_line(w, ways, block.line(i), line_bound, options, lines[i], result))
                return false;
    }
    return true;
}

// The lines handed out to the threads that write them side by side, this many at a time: a few
// megabytes, a few milliseconds each.
constexpr size_t share_lines = 8192;

// The lines in shares, formatted by this thread and the helper. Only columns copied or formatted
// from their storage are shared: a cell written alone may fail or ask the person, which only the
// writing thread does.
void write_shared(AtomicFile& out, const std::vector<ColumnWay>& ways, size_t line_bound,
                  const FecTable& table, const std::vector<uint8_t>* select,
                  const TableTextOptions& options, TableTextResult& result) {
    struct Worker {
        Writer w;
        LineBlock block;
        std::vector<size_t> lines;
    };
    Worker workers[2] = {{Writer(nullptr, options), LineBlock(ways, options.processed_file), {}},
                         {Writer(nullptr, options), LineBlock(ways, options.processed_file), {}}};
    const size_t rows = table.rows();
    TableTextResult unused;
    const SharedWriting::End end = options.help->run(
        (rows + share_lines - 1) / share_lines,
        [&](int k, size_t share) {
            Worker& worker = workers[k];
            const size_t first = share * share_lines;
            write_rows(worker.w, worker.block, worker.lines, ways, line_bound, select, first,
                       std::min(rows, first + share_lines), options, nullptr, unused);
            return worker.w.take();
        },
        [&](std::string_view bytes) { return out.write(bytes); },
        [&](size_t share) {
            return options.progress && options.progress->should_stop(share * share_lines);
        });
    switch (end) {
    case SharedWriting::End::Written:
    case SharedWriting::End::EmitFailed: // said by the final flush
        break;
    case SharedWriting::End::Stopped:
        interrupted(result);
        break;
    case SharedWriting::End::HelperFailed:
        throw std::bad_alloc();
    }
}

bool shareable(const std::vector<ColumnWay>& ways, size_t rows, const TableTextOptions& options) {
    return options.help && rows > share_lines &&
           std::none_of(ways.begin(), ways.end(),
                        [](const ColumnWay& cw) { return cw.way == Way::Cells; });
}

} // namespace

TableTextResult write_table_text(const FecTable& table, const std::vector<uint8_t>* select,
                                 AtomicFile& out, const TableTextOptions& options) {
    TableTextResult result;
    Writer w(&out, options);
    const auto& columns = table.columns();
    std::vector<uint8_t> comma;
    if (!write_header(w, columns, options, comma, result)) return result;
    const std::vector<EncodedTexts> encoded = encoded_dictionaries(columns, options);
    size_t line_bound = 0;
    const std::vector<ColumnWay> ways = column_ways(columns, encoded, comma, options, line_bound);
    if (shareable(ways, table.rows(), options)) {
        if (!w.flush()) return flush_failed(out, result);
        write_shared(out, ways, line_bound, table, select, options, result);
        if (!result.ok) return result;
    } else {
        LineBlock block(ways, options.processed_file);
        std::vector<size_t> lines;
        lines.reserve(block_lines);
        if (!write_rows(w, block, lines, ways, line_bound, select, 0, table.rows(), options,
                        options.progress, result))
            return result;
    }
    if (!w.flush()) return flush_failed(out, result);
    return result;
}

TableTextResult export_table_text(const FecTable& table, const std::vector<uint8_t>* select,
                                  const std::filesystem::path& path,
                                  const TableTextOptions& options) {
    AtomicFile out(path);
    TableTextResult result;
    if (!out.open(result.error)) {
        result.ok = false;
        return result;
    }
    result = write_table_text(table, select, out, options);
    if (result.ok && !out.commit(result.error)) result.ok = false;
    return result;
}

std::string table_text_failure(const TableTextResult& r, const std::filesystem::path& path) {
    if (r.fault) {
        const EncodingFault& f = *r.fault;
        std::string where = f.row == SIZE_MAX ? "en-tête, colonne " + f.column
                                              : "ligne " + std::to_string(f.row + 2) +
                                                    " du fichier, colonne " + f.column;
        return "Erreur : le fichier " + path.string() +
               " ne peut pas être écrit en ISO-8859-1 : " + where + ", valeur « " + f.value +
               " » (le caractère « " + f.character + " » n'existe pas dans ce codage).";
    }
    return "Erreur : impossible d'écrire le fichier " + path.string() + " : " + r.error + ".";
}

void put_text_field(std::string& out, std::string_view s, char sep) {
    bool plain = true;
    for (char c : s) plain = plain && c != sep && c != '"' && c != '\r' && c != '\n';
    if (plain) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

} // namespace orv
