// A FEC's lines read in parts by two threads, held to the same lines read in one piece: the same
// refusal, or the same cells and anomalies, whatever the bytes the parts are cut in. The input is
// the file after its header line. Any difference stops the fuzzer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fec/load/fec_lines.h"
#include "fec/load/loader_internals.h"

using namespace orv;
using line_reading::LinesRead;

namespace {

void same(bool holds) {
    if (!holds) std::abort();
}

void same_texts(const TextBuild& a, const TextBuild& b) {
    same(a.size() == b.size());
    for (size_t row = 0; row < a.size(); ++row) {
        const uint32_t x = a.code(row), y = b.code(row);
        same((x == missing_code) == (y == missing_code));
        if (x != missing_code) same(a.dict.at(x) == b.dict.at(y));
    }
}

template <class T> void same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    same(a.size() == b.size());
    same(a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text =
        "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib\tCompAuxNum"
        "\tCompAuxLib\tPieceRef\tPieceDate\tEcritureLib\tDebit\tCredit\tEcritureLet\tDateLet"
        "\tValidDate\tCodeEtabt\r\n" +
        std::string(reinterpret_cast<const char*>(data), size);
    Text error;
    const auto header = line_reading::read_header(text, '\t', "FEC", error);
    if (!header) return 0;
    const LinesRead whole =
        line_reading::read_lines(text, *header, '\t', "FEC", nullptr, nullptr, SIZE_MAX);
    const LinesRead parts =
        line_reading::read_lines(text, *header, '\t', "FEC", nullptr, nullptr, 0);
    same(whole.error == parts.error);
    if (!whole.error.empty()) return 0;
    same(whole.anomalies.count == parts.anomalies.count);
    same(whole.anomalies.listed.size() == parts.anomalies.listed.size());
    for (size_t k = 0; k < whole.anomalies.listed.size(); ++k) {
        const FecAnomaly &a = whole.anomalies.listed[k], &b = parts.anomalies.listed[k];
        same(a.line == b.line && a.column == b.column && a.read == b.read && a.kept == b.kept);
    }
    const RawFec &a = whole.raw, &b = parts.raw;
    for (TextBuild RawFec::*column :
         {&RawFec::journal_code, &RawFec::journal_lib, &RawFec::ecriture_num, &RawFec::compte_num,
          &RawFec::compte_lib, &RawFec::comp_aux_num, &RawFec::comp_aux_lib, &RawFec::piece_ref,
          &RawFec::ecriture_lib, &RawFec::ecriture_let, &RawFec::code_etabt})
        same_texts(a.*column, b.*column);
    for (auto column :
         {&RawFec::ecriture_date, &RawFec::piece_date, &RawFec::valid_date, &RawFec::date_let})
        same_bits(a.*column, b.*column);
    same_bits(a.debit, b.debit);
    same_bits(a.credit, b.credit);
    // Each line's account prefixes, read once per account.
    for (size_t row = 0; row < a.compte_num.size(); ++row)
        same(a.prefixes[a.compte_num.code(row)] == b.prefixes[b.compte_num.code(row)]);
    return 0;
}
