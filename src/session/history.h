#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

#include "engine/value.h"

// The history of requests: this run's, kept in memory, merged with earlier runs' read back from the
// journal.
namespace orv {

class Session;

// One request of this run, as the window showed it.
struct RequestRecord {
    Text expression;
    // The result line once the request had ended.
    Text line;
    // The result as the journal writes it, to know the request again among the journal's entries.
    Text journal_result;
    bool journaled = false;
    std::chrono::system_clock::time_point at;
};

// This run's requests, oldest first, kept in memory only: the journal is the one record on disk.
class RequestHistory {
  public:
    // Past this many, the oldest of the run are forgotten, so that a long session's memory
    // stays flat.
    static constexpr size_t kept = 10000;

    void add(RequestRecord record);
    const std::deque<RequestRecord>& records() const { return records_; }

  private:
    std::deque<RequestRecord> records_;
};

// One line of the window "Historique".
struct HistoryEntry {
    Text expression;
    Text result;
    // "14:05:32" for this run's requests; the journal keeps no time, so earlier runs have none.
    Text time;
    // What Ctrl+C puts on the clipboard: the result as "Copier le résultat" would copy it.
    Text copied;
};

// The requests of earlier runs from the journal's bytes, then this run's, newest first. The
// journal's last entries that are this run's own are shown once, from memory, with their time.
std::vector<HistoryEntry> merge_history(const std::vector<struct JournalEntry>& journal,
                                        const std::deque<RequestRecord>& this_run);

// The history of the session: the journal is read when "Journalisation des calculs" is checked;
// otherwise only this run's requests.
std::vector<HistoryEntry> request_history(const Session& session);

// The clock time of a request, "HH:MM:SS" in local time.
Text clock_time(std::chrono::system_clock::time_point at);

} // namespace orv
