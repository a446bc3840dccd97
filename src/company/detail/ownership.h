#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"

// Percentages of interest of the entities of a group, from a file of holdings: row "X" (the
// shareholders the file does not name) of the inverse of (I − D), D being the holdings matrix.

namespace orv {

struct Holding {
    Text holder;
    Text held;
    double fraction = 0;
};

// Failures are the text that follows "Erreur : {name} : ".
struct HoldingsRead {
    std::vector<Holding> holdings; // in file order, duplicates kept (the last one wins later)
    std::optional<Text> failure;
};
// UTF-8 lines "holder;held;fraction", fields optionally in double quotes; `shown_file` names the
// file in messages.
HoldingsRead read_holdings(std::string_view bytes, const Text& shown_file);

struct Interest {
    Text entity;
    double interest = 0; // 1 for 100 %
};
struct InterestsResult {
    std::vector<Interest> rows; // the mother first, then the list order; "X" left out
    std::optional<Text> failure;
};
InterestsResult compute_interests(const std::vector<Holding>& holdings, const Text& mother);

// 0.6 gives "60.000%"; a rounding residue below zero is written 0.000%.
std::string percent_text(double interest);
std::string interests_file_text(const std::vector<Interest>& rows);

// The whole computation from the holdings file to the output file; both paths are relative to
// `root` unless absolute, and are shown in messages as given. Nothing on success.
std::optional<Text> calc_pourcint(const std::filesystem::path& holdings_file, const Text& mother,
                                  const std::filesystem::path& output_file,
                                  const std::filesystem::path& root);

} // namespace orv
