#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "engine/eval_state.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
#include "fec/fec_store.h"
#include "fec/fec_table.h"
#include "support/evaluator.h"
#include "support/scripted_frontend.h"
#include "support/test_support.h"

namespace orv {

// A session in its own working directory, with "Exports" present as users have it.
struct FecTest : TempDirTest, Evaluator {
    void SetUp() override {
        TempDirTest::SetUp();
        session.root = dir;
        std::filesystem::create_directory("Exports");
    }
    EvalResult eval(const std::string& text) { return Evaluator::eval(from_utf8(text)); }
    // The message of a failed evaluation, or the Info message shown by a successful effect.
    std::string outcome(const std::string& text) {
        EvalResult r = eval(text);
        if (r.error) return text_form_utf8(r.value);
        std::string line = to_utf8(frontend.line);
        return line.rfind("Info : ", 0) == 0 ? line.substr(7) : line;
    }
    FecTable& table() { return multifec_of(session.fec); }
    std::string cell(size_t row, const std::string& column) {
        const Column* c = table().find(column);
        if (!c) return "<pas de colonne>";
        Cell v = c->cell(row);
        switch (v.kind) {
        case CellKind::Missing:
            return "<manquant>";
        case CellKind::String:
            return std::string(v.text);
        case CellKind::Number:
            return double_text_form(v.number);
        case CellKind::Whole:
            return std::to_string(v.whole);
        case CellKind::Date:
            return "date:" + std::to_string(v.date);
        }
        return "";
    }
};

// A FEC file with the sixteen required columns (and CodeEtabt when asked), tab separated,
// ISO-8859-1 bytes as given. Each line is JournalCode, JournalLib, EcritureNum, EcritureDate,
// CompteNum, CompteLib, CompAuxNum, CompAuxLib, PieceRef, PieceDate, EcritureLib, Debit, Credit,
// EcritureLet, DateLet, ValidDate.
inline std::string fec_text(const std::vector<std::string>& lines, const std::string& sep = "\t") {
    std::string header = "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib"
                         "\tCompAuxNum\tCompAuxLib\tPieceRef\tPieceDate\tEcritureLib\tDebit\tCredit"
                         "\tEcritureLet\tDateLet\tValidDate";
    std::string out;
    for (char c : header) out += c == '\t' ? sep : std::string(1, c);
    out += "\r\n";
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// One line of fec_text: journal VE, the given entry number, dates, account and amounts.
inline std::string fec_line(const std::string& num, const std::string& date,
                            const std::string& account, const std::string& debit,
                            const std::string& credit, const std::string& valid = "20231231",
                            const std::string& piece_date = "", const std::string& journal = "VE") {
    return journal + "\tVentes\t" + num + "\t" + date + "\t" + account + "\tCompte " + account +
           "\t\t\tP" + num + "\t" + piece_date + "\tLibellé\t" + debit + "\t" + credit + "\t\t\t" +
           valid;
}

inline std::filesystem::path shared_fixtures() { return shared_fixture("fec"); }

// The real FEC exports of other programs that the end-to-end loads read.
#define ORV_REQUIRE_REAL_FECS()                                                                    \
    ORV_REQUIRE_SHARED_FIXTURES("fec/0000000001FEC20220831.txt", "fec/000000000FEC20231231.txt",   \
                                "fec/111111111FEC20221231.TXT", "fec/123456789FEC20500930.txt")
inline std::filesystem::path own_fixtures() { return ORVANE_TEST_FIXTURES "/fec"; }

} // namespace orv
