/*
 * Builds the list of past requests, newest first, from this run's records in memory and the
 * entries read back from the journal. A journaled request of this run exists in both places, so
 * the merge first measures that overlap at the journal's end, then takes it from memory alone.
 */
#include "session/history.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "base/file_io.h"
#include "base/unicode.h"
#include "engine/display.h"
#include "session/session.h"
#include "workspace/journal.h"
#include "workspace/journal_reader.h"

namespace orv {

void RequestHistory::add(RequestRecord record) {
    records_.push_back(std::move(record));
    while (records_.size() > kept) records_.pop_front();
}

Text clock_time(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
#ifdef _WIN32
    // The two platforms take these arguments in opposite order: destination first here, source
    // first below.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[16];
    const size_t length = std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return from_ascii(std::string_view(text, length));
}

std::vector<HistoryEntry> merge_history(const std::vector<JournalEntry>& journal,
                                        const std::deque<RequestRecord>& this_run) {
    // How many of the journal's last entries are this run's journaled requests, counted back
    // from the newest; an emptied or foreign journal shares fewer, or none.
    std::vector<const RequestRecord*> journaled;
    // Requests that never reached the journal are left out here, since one of them would stop the
    // backward match too early.
    for (const RequestRecord& r : this_run)
        if (r.journaled) journaled.push_back(&r);
    size_t shared = 0;
    while (shared < journal.size() && shared < journaled.size()) {
        const JournalEntry& j = journal[journal.size() - 1 - shared];
        const RequestRecord& r = *journaled[journaled.size() - 1 - shared];
        // With journal A, B, C and journaled requests B, C, the match stops at A with `shared` at
        // 2.
        if (j.expression != trim(r.expression) || j.result != r.journal_result) break;
        ++shared;
    }

    std::vector<HistoryEntry> entries;
    entries.reserve(this_run.size() + journal.size() - shared);
    for (auto r = this_run.rbegin(); r != this_run.rend(); ++r) {
        HistoryEntry entry{r->expression, r->line, clock_time(r->at), {}};
        entry.copied = clipboard_text(r->line).value_or(r->line);
        entries.push_back(std::move(entry));
    }
    // The test comes before the decrement, so the unsigned index cannot wrap inside the body: 3
    // entries with 2 shared visit index 0 only.
    for (size_t k = journal.size() - shared; k-- > 0;)
        entries.push_back({journal[k].expression, journal[k].result, {}, journal[k].result});
    return entries;
}

std::vector<HistoryEntry> request_history(const Session& session) {
    std::vector<JournalEntry> journal;
    if (session.options.enable_logging) {
        // Listing the history does not reread the settings, so those of a running operation stay
        // as they were.
        const Workspace ws = session.files_only();
        FileContent content = read_whole_file(ws.at(journal_file()));
        if (content.ok) journal = read_journal_entries(content.bytes);
    }
    return merge_history(journal, session.history.records());
}

} // namespace orv
