#include "base/grouped_flush.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/platform_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace orv {

#ifdef _WIN32

// Every replacement is written through before its rename there.
bool flush_may_follow_rename(const std::filesystem::path&, dev_t) { return false; }
bool grouped_sweep_due(const std::filesystem::path&) { return true; }
std::optional<Text> note_grouped_write(const std::filesystem::path&) { return std::nullopt; }
void group_flushes(std::chrono::milliseconds) {}
std::optional<Text> flush_grouped_writes() { return std::nullopt; }

#else

namespace {

// Why a grouped replacement may be renamed before its data is flushed.
// A process that dies (kill -9, a crash) leaves its writes in the kernel's cache, and the rename
// is atomic: every reader, and the next run, finds the earlier file or the new one, each whole,
// whatever the disk holds yet. A power cut is the hard case: a file system free to commit the
// rename before the data it names leaves an empty file. ext4 in its default modes (data=ordered
// or data=journal, auto_da_alloc) writes out the data of a file renamed over an existing one
// before the journal commits that rename, so that after a power cut the disk holds the earlier
// file or the new one, each whole; tmpfs keeps nothing across a power cut. Everywhere else a
// grouped write is flushed before its rename, as without grouping. The later flush of the file,
// then of its folder, bounds how old the state on disk can be after a power cut: the interval.
bool renaming_keeps_data_first(const std::filesystem::path& folder, dev_t device) {
#ifdef __linux__
    struct statfs fs {};
    if (::statfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return false;
    if (fs.f_type == TMPFS_MAGIC) return true;
    if (fs.f_type != EXT4_SUPER_MAGIC) return false;
    // The mount's options, on the line of its device ("36 35 254:0 / / rw - ext4 /dev/vda rw,…").
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string id =
        " " + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + " ";
    bool found = false;
    for (std::string line; std::getline(mounts, line);) {
        const size_t at = line.find(' ', line.find(' ') + 1);
        if (at == std::string::npos || line.compare(at, id.size(), id) != 0) continue;
        if (line.find("noauto_da_alloc") != std::string::npos ||
            line.find("data=writeback") != std::string::npos)
            return false;
        found = true;
    }
    return found;
#else
    (void)folder;
    (void)device;
    return false;
#endif
}

struct FlushGroup {
    std::mutex lock;
    std::chrono::milliseconds interval{0};
    std::chrono::steady_clock::time_point last_flush{};
    std::vector<std::filesystem::path> pending; // renamed, not yet flushed
    std::vector<std::filesystem::path> swept;   // folders looked through since the last flush
    std::map<dev_t, bool> ordered;              // per device: renaming_keeps_data_first
};

FlushGroup& flush_group() {
    static FlushGroup group;
    return group;
}

// An fsync of the file (read-only is enough on the systems where grouping applies). 0 or errno.
int flush_path(const std::filesystem::path& path, int flags) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return errno == ENOENT ? 0 : errno; // replaced or removed since: nothing to keep
    const int err = file_fault_due(FileStep::fsync) || ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    return err;
}

std::optional<Text> flush_pending(FlushGroup& g) {
    int first_error = 0;
    std::vector<std::filesystem::path> folders;
    for (const auto& file : g.pending) {
        if (int err = flush_path(file, 0); err && !first_error) first_error = err;
        std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    // The files' data first, then the names that point to it.
    for (const auto& folder : folders)
        if (int err = flush_path(folder, O_DIRECTORY); err && !first_error) first_error = err;
    g.pending.clear();
    g.swept.clear();
    g.last_flush = std::chrono::steady_clock::now();
    if (first_error) return system_error_text(first_error);
    return std::nullopt;
}

} // namespace

bool flush_may_follow_rename(const std::filesystem::path& folder, dev_t device) {
    FlushGroup& g = flush_group();
    std::lock_guard guard(g.lock);
    if (g.interval.count() <= 0) return false;
    auto [it, added] = g.ordered.try_emplace(device, false);
    if (added) it->second = renaming_keeps_data_first(folder, device);
    return it->second;
}

bool grouped_sweep_due(const std::filesystem::path& folder) {
    FlushGroup& g = flush_group();
    std::lock_guard guard(g.lock);
    if (std::find(g.swept.begin(), g.swept.end(), folder) != g.swept.end()) return false;
    g.swept.push_back(folder);
    return true;
}

std::optional<Text> note_grouped_write(const std::filesystem::path& target) {
    FlushGroup& g = flush_group();
    std::lock_guard guard(g.lock);
    if (std::find(g.pending.begin(), g.pending.end(), target) == g.pending.end())
        g.pending.push_back(target);
    if (std::chrono::steady_clock::now() - g.last_flush < g.interval) return std::nullopt;
    return flush_pending(g);
}

void group_flushes(std::chrono::milliseconds interval) {
    FlushGroup& g = flush_group();
    std::lock_guard guard(g.lock);
    if (interval.count() <= 0) flush_pending(g);
    // The first interval starts now: a batch's first requests are not flushed one by one.
    if (interval.count() > 0 && g.interval.count() <= 0)
        g.last_flush = std::chrono::steady_clock::now();
    g.interval = interval;
}

std::optional<Text> flush_grouped_writes() {
    FlushGroup& g = flush_group();
    std::lock_guard guard(g.lock);
    return flush_pending(g);
}

#endif

} // namespace orv
