#pragma once

// The loader's working state between reading a FEC and its finished table: the raw columns and
// the steps that turn them into the line layout. Only the loader and the multi-FEC reader use it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/invariant.h"
#include "fec/fec_table.h"

namespace orv {

struct FecIdentity;

inline constexpr int32_t no_date = INT32_MIN;

// Gives the heap's free part back to the system: the load releases its temporaries step by step,
// and each step's freed blocks would otherwise stay resident beside the next step's.
void release_load_memory();

// A column of texts while the file is read: codes into a dictionary of the file's own bytes
// (ISO-8859-1), kept on as few bytes as the dictionary needs so far, since these raw columns are
// the load's largest moment. A line's code is stored plus one, 0 standing for a missing cell;
// code(row) gives it back, missing_code for a missing cell.
inline constexpr uint32_t missing_code = UINT32_MAX;
struct TextBuild {
    Dictionary dict;
    CodeVector codes;
    uint32_t last = missing_code;
    void push(std::string_view field) {
        if (field.empty()) {
            codes.push(0);
            return;
        }
        // The lines of one entry repeat its journal, number, reference and label: comparing
        // with the line before is cheaper than a lookup.
        if (last == missing_code || dict.at(last) != field) last = dict.intern(field);
        codes.push(last + 1);
    }
    // The same, the lookup made a few fields later: the dictionary's slot, most often far off in
    // memory for the large dictionaries (entry numbers, references), is fetched meanwhile. The
    // field's bytes must stay in place until settle(), which any reader of the codes or the
    // dictionary calls first.
    void push_ahead(std::string_view field) {
        Ahead& a = ahead_[(first_ + waiting_) % ahead_fields];
        if (field.empty()) {
            a.kind = Ahead::Missing;
        } else if (field == previous_) {
            a.kind = Ahead::Same;
        } else {
            a = {field, Dictionary::hash(field), Ahead::Look};
            dict.prefetch(a.hash);
            previous_ = field;
        }
        if (++waiting_ == ahead_fields) settle_one();
    }
    void settle() {
        while (waiting_) settle_one();
        previous_ = {};
    }
    // A text kept even when empty.
    void push_text(std::string_view field) { codes.push(dict.intern(field) + 1); }
    void push_code(uint32_t code) { codes.push(code + 1); } // missing_code for a missing cell
    uint32_t code(size_t row) const { return codes.get(row) - 1; }
    size_t size() const { return codes.size(); }
    void release() {
        codes = CodeVector();
        dict = Dictionary();
        last = missing_code;
        waiting_ = 0;
        previous_ = {};
    }

  private:
    // Enough fields ahead for a slot to come from memory while the line's other fields are read.
    static constexpr uint32_t ahead_fields = 4;
    struct Ahead {
        enum Kind : uint8_t { Missing, Same, Look };
        std::string_view field;
        uint64_t hash = 0;
        Kind kind = Missing;
    };
    // In the order pushed: a field the same as the non-empty one before it takes its code.
    void settle_one() {
        const Ahead& a = ahead_[first_];
        first_ = (first_ + 1) % ahead_fields;
        --waiting_;
        if (a.kind == Ahead::Missing) {
            codes.push(0);
            return;
        }
        if (a.kind == Ahead::Look) last = dict.intern(a.field, a.hash);
        codes.push(last + 1);
    }
    Ahead ahead_[ahead_fields];
    uint32_t first_ = 0, waiting_ = 0;
    std::string_view previous_; // the last non-empty field pushed ahead
};

// Runs each task once, on this thread and one more, in the order they are taken; a failure goes
// on to the caller once both threads are done, and no task starts after it.
void on_two_threads(const std::vector<std::function<void()>>& tasks);
// The same, where task k starts only once the tasks listed in after[k] (all before k) are done:
// a thread takes the first task ready, so that neither waits at the end of a group of tasks.
void on_two_threads(const std::vector<std::function<void()>>& tasks,
                    const std::vector<std::vector<size_t>>& after);

// The column of those texts in UTF-8, the codes kept; `build` is emptied.
Column latin1_text_column(std::string name, TextBuild& build);
// The same for texts read as UTF-8 already.
Column utf8_text_column(std::string name, TextBuild& build);

// The FEC's columns as read, before the derived ones.
struct RawFec {
    TextBuild journal_code, journal_lib, ecriture_num, compte_num, compte_lib, comp_aux_num,
        comp_aux_lib, piece_ref, ecriture_lib, ecriture_let, code_etabt;
    bool has_code_etabt = false;
    std::vector<int32_t> ecriture_date, piece_date, valid_date, date_let; // no_date when missing
    std::vector<double> debit, credit;                                    // NaN when missing
    std::vector<std::array<int64_t, 6>> prefixes; // Cpte6..Cpte1 of each CompteNum code
    // After the journal types join: each line's type (UTF-8), or a missing cell. When no journal
    // has two types, the lines keep their count and each takes the type of its journal, by the
    // journal's code as stored (0 for none): `type_of_journal`, read when the column is built.
    TextBuild journal_type;
    std::vector<uint32_t> type_of_journal;
    // The entry dates are the last raw column the derivation releases.
    size_t rows() const { return ecriture_date.size(); }
};

// The line layout, with every derived column (fec_derive.cpp). Consumes `raw`.
FecTable derive_fec_lines(RawFec& raw, const FecIdentity& id);

} // namespace orv
