#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fec/check/fec_check_collect.h"
#include "fec/fec_table.h"

// One pass over the records of a FEC: the line rules at once, and what the entry and file rules
// need gathered as it goes (nothing is kept per line).

namespace orv::fec_check {

inline constexpr uint32_t unset_code = UINT32_MAX;

// The lines sharing a journal and an entry number.
struct JournalEntry {
    uint32_t journal = unset_code, num = unset_code;
    uint64_t first_line = 0, lines = 0;
    Wide net = 0;                    // debits − credits, in millionths
    uint32_t date_text = unset_code; // the first EcritureDate written (trimmed), in `date_texts`
    int32_t day = INT32_MIN;         // that date, when it reads
    bool several_dates = false;
};

// The labels met for one account or journal: the first, and the others once each.
struct Labels {
    std::string first;
    std::vector<std::string> others;
};

class LinePass {
  public:
    // `bytes` (the file's size, when known) sizes the indexes once instead of growing them.
    LinePass(const HeaderInfo& header, bool utf8, std::optional<int32_t> start,
             std::optional<int32_t> end, Collector& out, size_t bytes = 0);
    void record(const std::vector<std::string_view>& fields, uint64_t line, bool quoted);
    // A record the data ends inside of (a quote never closed).
    void cut_short(uint64_t line);
    // The entry and file rules, once every record is read.
    void finish();

  private:
    std::string_view get(const std::vector<std::string_view>& f, Col c) const {
        const int k = h_.where[c];
        return k >= 0 && static_cast<size_t>(k) < f.size() ? f[static_cast<size_t>(k)]
                                                           : std::string_view();
    }
    bool has(Col c) const { return h_.where[c] >= 0; }
    uint32_t order(Col c) const { return static_cast<uint32_t>(h_.where[c]); }
    const std::string& column(Col c) const { return h_.names[static_cast<size_t>(h_.where[c])]; }
    std::string shown(std::string_view v) const { return to_report_text(v, utf8_); }
    void add(Rule r, uint64_t line, Col c, std::string_view value, std::string detail);
    bool empty_field(const std::vector<std::string_view>& f, Col c) const;

    bool width_ok(const std::vector<std::string_view>& f, uint64_t line);
    void quoted_fields(const std::vector<std::string_view>& f, uint64_t line);
    void empty_fields(const std::vector<std::string_view>& f, uint64_t line);
    std::optional<int32_t> dates(const std::vector<std::string_view>& f, uint64_t line);
    Wide amounts(const std::vector<std::string_view>& f, uint64_t line);
    void pairs(const std::vector<std::string_view>& f, uint64_t line);
    void account(const std::vector<std::string_view>& f, uint64_t line);
    void gather_entry(const std::vector<std::string_view>& f, uint64_t line, Wide net,
                      std::optional<int32_t> day);
    void note_label(Labels& labels, std::string_view label, uint64_t line, Rule rule, Col code_col,
                    Col label_col, std::string_view code);

    const HeaderInfo& h_;
    const bool utf8_;
    const std::optional<int32_t> start_, end_;
    Collector& out_;

    Dictionary journals_, nums_, accounts_, date_texts_;
    std::vector<Labels> journal_labels_, account_labels_;
    std::vector<JournalEntry> pairs_;
    std::unordered_map<uint64_t, uint32_t> pair_of_;
    uint32_t last_pair_ = unset_code;
    uint32_t last_journal_ = unset_code;
    Wide total_debit_ = 0, total_credit_ = 0;
};

// The entry and file rules over the gathered entries (fec_check_entries.cpp).
struct EntryFacts {
    const Dictionary& journals;
    const Dictionary& nums;
    const Dictionary& date_texts;
    const std::vector<JournalEntry>& pairs;
    const std::string& num_column; // EcritureNum as the header writes it
};
void check_entries(const EntryFacts& facts, bool utf8, Collector& out);

} // namespace orv::fec_check
