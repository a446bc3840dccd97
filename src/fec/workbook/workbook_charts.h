#pragma once

#include <cstddef>
#include <vector>
#include <xlsxwriter.h>

#include "fec/fec_table.h"

// The monthly figures and native charts of the analysis workbook's sheet "GRAPHIQUES".
namespace orv {

// One month of the FEC's period, the month being that of EcritureDate. Amounts are sums of
// Solde (Débit − Crédit), lines whose Solde is missing left out as the key figures do:
// charges are the Solde of accounts beginning with 6, revenue minus the Solde of accounts
// beginning with 7, and cash the running Solde of accounts beginning with 5 from the first
// month up to the end of this one.
struct MonthFigures {
    int year = 0;
    int month = 0;
    double charges = 0;
    double produits = 0;
    double tresorerie = 0;
};

struct MonthlyFigures {
    // Every month from the first dated line's to the last's, empty months included, so that
    // a quiet month shows as zero and the cash line stays flat through it.
    std::vector<MonthFigures> months;
    // Lines without EcritureDate belong to no month; the sheet says how many were left out.
    size_t undated_lines = 0;
};

MonthlyFigures monthly_figures(const FecTable& lines);

// Adds the sheet "GRAPHIQUES": the monthly table, then a column chart of charges and revenue
// and a line chart of cash, both drawn from that table. Returns the first error.
lxw_error write_chart_sheet(lxw_workbook* book, const FecTable& lines);

} // namespace orv
