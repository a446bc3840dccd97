#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/progress.h"
#include "fec/fec_table.h"
#include "fec/io/delimited.h"

// The table text form shared by every export of the entries table, and the processed FEC file's
// variant of it.

namespace orv {

class SharedWriting;

// The shortest decimal that reads back as the same double, point as decimal mark, at least one
// digit after the point, exponent form below 1e-4 and from 1e16 (100.0, 1e-05, 1e+16); "inf",
// "-inf", "nan". Writes into `out` (at least 32 bytes) and returns the length.
size_t format_number(double d, char* out);

struct TableTextOptions {
    char separator = ';';
    bool latin1 = true;
    // The processed FEC file writes the six amount and VAT columns with a decimal comma and spells
    // out "nan"; other exports leave a not-a-number empty.
    bool processed_file = false;
    // Reports the lines written and lets the person stop the writing, when given.
    Progress* progress = nullptr;
    // A thread that takes a share of the lines once it is free, when given: the caller closes it
    // after the writing.
    SharedWriting* help = nullptr;
};

// Where a text could not be encoded, for the message.
struct EncodingFault {
    size_t row = 0; // index of the table line
    std::string column;
    std::string value;     // UTF-8
    std::string character; // UTF-8
};

struct TableTextResult {
    bool ok = true;
    std::string error; // system reason when not ok and no fault
    std::optional<EncodingFault> fault;
};

// Writes the header and the selected lines (all when `select` is null) into an opened file;
// the caller commits it.
TableTextResult write_table_text(const FecTable& table, const std::vector<uint8_t>* select,
                                 AtomicFile& out, const TableTextOptions& options);

// The same to `path`, through a temporary file that replaces it only when all was written.
TableTextResult export_table_text(const FecTable& table, const std::vector<uint8_t>* select,
                                  const std::filesystem::path& path,
                                  const TableTextOptions& options);

// A field as the table text form writes it: quoted when it holds the separator, a double quote
// or a line break, inner quotes doubled.
void put_text_field(std::string& out, std::string_view s, char sep);

// The French message for a failed text export of `path`.
std::string table_text_failure(const TableTextResult& r, const std::filesystem::path& path);

} // namespace orv
