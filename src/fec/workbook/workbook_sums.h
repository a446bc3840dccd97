#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fec/fec_table.h"

// What the analysis workbook's sheets show of the lines, gathered in one pass over them.
namespace orv {

// Column lookups for the line layout; every FEC load provides them all.
struct WorkbookColumns {
    const Column* compte_num;
    const Column* compte_lib;
    const Column* journal_code;
    const Column* journal_lib;
    const Column* ecriture_num;
    const Column* debit;
    const Column* credit;
    const Column* solde;
    const Column* rate;
    const Column* cpte2;
    const Column* cpte3;
};

// The lines whose code and label are both present, one group per (code, label) pair.
template <class Sums> struct PairGroup {
    uint32_t code = 0, label = 0;
    Sums sums{};
};

struct AccountSums {
    double debit = 0, credit = 0, solde = 0;
};

struct JournalSums {
    double lines = 0, debit = 0, credit = 0;
};

// The key figures' sums of Solde; the first three over the accounts whose text begins with "70",
// "6" and "7", the others over ranges of Cpte2 and Cpte3. The values past figure_count are only
// used to tell the two CAF sums.
enum Figure : uint32_t {
    f70,
    f6,
    f7,
    f63,
    f64,
    f70_74,
    f60_64,
    f76,
    f66,
    f786,
    f686,
    f796,
    f70_76,
    f60_66,
    f681_686,
    f781_786,
    f791_796,
    f77,
    f67,
    f787,
    f687,
    f797,
    f_caf_p,
    f_caf_c,
    f69,
    f79,
    f10_14,
    figure_count,
    caf_p_range = figure_count,
    caf_p_aside,
    caf_c_range,
    caf_c_aside
};

// Lines with an EcritureNum by account prefix (Cpte3) and journal.
struct CrossCounts {
    std::vector<uint32_t> journals; // codes of the journals seen, in the order of their text
    std::vector<int64_t> prefixes;  // every prefix of a line with a journal, ascending
    std::vector<uint64_t> counts;   // prefixes.size() rows of journals.size()
};

struct WorkbookSums {
    // Both in the order of the code's text and then the label's.
    std::vector<PairGroup<AccountSums>> accounts;
    std::vector<PairGroup<JournalSums>> journals;
    std::array<double, figure_count> figures{};
    CrossCounts cross;
    // The lines of the two lists: class 615 of at least 500 €, and class 70 without VAT.
    std::vector<size_t> large_services, untaxed_sales;
};

// Every sum is taken in the order of the lines, so that each gives the same double whichever
// way the pass is arranged.
WorkbookSums workbook_sums(const FecTable& t, const WorkbookColumns& l);

} // namespace orv
