#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fec/check/fec_check_rules.h"

// Checking a FEC against the legal layout without loading it: every anomaly a program can find,
// with the physical line it sits on, so that the auditor can send the list back to the company.

namespace orv {

struct FecCheckAnomaly {
    fec_check::Rule rule;
    uint64_t line = 0;  // physical line where the record starts; 0 for the whole file
    uint32_t order = 0; // the column's place, to order several anomalies of one line
    std::string column; // UTF-8, as the header writes it; empty when the rule names none
    std::string value;  // UTF-8, as read
    std::string detail; // UTF-8, one French sentence
};

struct FecCheckReport {
    static constexpr size_t listed_per_rule = 10000;
    std::array<uint64_t, fec_check::RuleCount> counts{};
    // Rules that could not run, and why (after an F03, without an exercise, …).
    std::array<std::string, fec_check::RuleCount> not_run;
    // Sorted by rule, then line, then column; at most listed_per_rule per rule.
    std::vector<FecCheckAnomaly> listed;
    uint64_t lines = 0;   // records after the header
    uint64_t entries = 0; // entries (lines sharing their number, per journal when numbered so)
    std::string file_name;
    bool utf8 = true;
    char separator = 0;
    bool per_journal = false;
    std::optional<int32_t> start, end; // the exercise, days since 1970-01-01
    bool start_assumed = false;

    uint64_t total() const;
    uint64_t blocking() const;
    size_t failed_rules() const;
};

// Reads the FEC a chunk at a time: `read` fills the buffer and returns how many bytes it put
// there (0 at the end); false with `error` set when reading fails.
using ChunkSource = std::function<bool(char* buffer, size_t room, size_t& got, std::string& error)>;

// The check of one file, its bytes given by `bytes` (called once for the encoding, once for the
// records: `rewind` starts it again). `start` is the first day of the exercise when given.
struct FecCheckSource {
    ChunkSource read;
    std::function<bool(std::string& error)> rewind;
    size_t size = 0; // when known
};
std::optional<FecCheckReport> check_fec(const std::string& file_name, FecCheckSource source,
                                        std::optional<int32_t> start, std::string& error);
// The same over bytes in memory (tests, fuzzing).
FecCheckReport check_fec_bytes(const std::string& file_name, std::string_view bytes,
                               std::optional<int32_t> start = std::nullopt);
// The closing date a FEC's name gives: "FEC" and a real date AAAAMMJJ just before the extension.
std::optional<int32_t> fec_closing_date(std::string_view file_name);

std::optional<FecCheckReport> check_fec_file(const std::filesystem::path& path,
                                             const std::string& file_name,
                                             std::optional<int32_t> start, std::string& error);

} // namespace orv
