#pragma once
// Reading a FEC's header and lines into its raw columns, in parts on two threads when the file
// allows it.
// Shared by the loader only.

#include <optional>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "fec/io/delimited.h"
#include "fec/io/separator.h"
#include "fec/load/fec_loader.h"
#include "fec/load/loader_internals.h"

namespace orv {

class Progress;

namespace line_reading {

// The FEC's columns the loader keeps, in the order of RawFec.
enum Source {
    JournalCode,
    JournalLib,
    EcritureNum,
    EcritureDate,
    CompteNum,
    CompteLib,
    CompAuxNum,
    CompAuxLib,
    PieceRef,
    PieceDate,
    EcritureLib,
    Debit,
    Credit,
    EcritureLet,
    DateLet,
    ValidDate,
    CodeEtabt,
    SourceCount
};
// Below this size, one thread reads faster than two start.
constexpr size_t parallel_bytes = 1 << 20;

constexpr std::string_view source_names[SourceCount] = {
    "JournalCode", "JournalLib",  "EcritureNum", "EcritureDate", "CompteNum",   "CompteLib",
    "CompAuxNum",  "CompAuxLib",  "PieceRef",    "PieceDate",    "EcritureLib", "Debit",
    "Credit",      "EcritureLet", "DateLet",     "ValidDate",    "CodeEtabt"};

inline Text fail_text(const std::string& utf8) { return from_utf8(utf8); }
inline std::string shown(std::string_view latin1) { return latin1_to_utf8(latin1); }

// What reading a range of the file's lines leaves (one part, or the whole file): its lines, or
// the first refusal it met, and where it sits in the file.
struct LinesRead {
    RawFec raw;
    FecAnomalies anomalies;
    Text error;
    bool unclosed_quote = false;
    size_t begin = 0, end = 0; // the range's offsets in the data
    size_t first_line = 2;     // the number of its first line, as the reader counts lines
    size_t next_line = 0;      // where the reading stopped
};

// Where each FEC column sits in the header, and how many fields the header has.
struct Header {
    int where[SourceCount];
    size_t width = 0;
    size_t body = 0; // offset of the second line
};

std::optional<Header> read_header(std::string_view data, char separator, const std::string& prefix,
                                  Text& error);
// Step 4: every line of the file, read by two threads when it can be cut, that is from
// `parallel_from` bytes of lines on. `file`, when given, holds `data` and loses each page once
// its reader is past it.
LinesRead read_lines(std::string_view data, const Header& h, char separator,
                     const std::string& prefix, Progress* progress,
                     const MappedFile* file = nullptr, size_t parallel_from = parallel_bytes);

} // namespace line_reading
} // namespace orv
