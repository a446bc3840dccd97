#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fec/check/fec_check.h"

// Shared by the steps of the check: the report being filled, and the name and header rules.

namespace orv::fec_check {

class Collector {
  public:
    explicit Collector(FecCheckReport& report) : report_(report) {}
    // Counts one anomaly; the entry to fill in when it is among the listed ones of its rule.
    // Each rule's anomalies come in line order, so the listed ones are its first lines.
    FecCheckAnomaly* add(Rule rule, uint64_t line, uint32_t order = 0) {
        if (++report_.counts[rule] > FecCheckReport::listed_per_rule) return nullptr;
        report_.listed.push_back({rule, line, order, {}, {}, {}});
        return &report_.listed.back();
    }
    void add(Rule rule, uint64_t line, uint32_t order, std::string column, std::string value,
             std::string detail) {
        if (FecCheckAnomaly* a = add(rule, line, order)) {
            a->column = std::move(column);
            a->value = std::move(value);
            a->detail = std::move(detail);
        }
    }
    void not_run(Rule rule, std::string why) { report_.not_run[rule] = std::move(why); }
    FecCheckReport& report() { return report_; }

  private:
    FecCheckReport& report_;
};

bool all_digits(std::string_view s);

// F01 and F02; the closing date the name gives, even when the rest of the name is wrong.
std::optional<int32_t> check_file_name(const std::string& file_name, Collector& out);

// F03 to F05 on the first line (its line end removed).
HeaderInfo check_header(std::string_view line, bool utf8, Collector& out);

} // namespace orv::fec_check
