#pragma once

#include <filesystem>

#include "base/settings.h"
#include "engine/value.h"

namespace orv {

// The seven texts of ENVOI_MEL, already evaluated and without double quotes.
struct EnvoiMelTexts {
    Text identifiers_file;
    Text recipients;
    Text copies;
    Text blind_copies;
    Text subject;
    Text body;
    Text attachments;
};

struct MailCallOutcome {
    bool sent = false;
    Text error; // the whole message the call fails with
};

// Reads the identifiers file and the attachments, builds the message and sends it. Nothing is
// sent unless every file was read. `name` is the called built-in's name, for the messages;
// relative paths are taken from `root`.
MailCallOutcome envoi_mel(const Text& name, const EnvoiMelTexts& texts,
                          const std::filesystem::path& root, const Settings& settings);

// Cuts at every ";", entries kept as they are.
std::vector<Text> cut_entries(std::u32string_view text);

} // namespace orv
