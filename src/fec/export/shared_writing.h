#pragma once

// A file written in numbered shares that two threads format side by side and that go out in their
// order: the processed file's lines are formatted by the loading thread, and by the workbook's
// thread once the workbook is done.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

namespace orv {

class SharedWriting {
  public:
    // A share's bytes, formatted by `worker` (0 the writing thread, 1 the helper); they stay valid
    // until that worker formats its next share.
    using Format = std::function<std::string_view(int worker, size_t share)>;
    // Writes a share's bytes to the file; false stops the writing.
    using Emit = std::function<bool(std::string_view bytes)>;
    // Asked on the writing thread only, before each share it takes: true stops the writing.
    using ShouldStop = std::function<bool(size_t share)>;

    enum class End { Written, EmitFailed, Stopped, HelperFailed };

    SharedWriting() = default;
    SharedWriting(const SharedWriting&) = delete;
    SharedWriting& operator=(const SharedWriting&) = delete;

    // Every share, in order, on the calling thread and on a helper's while one helps. Returns once
    // no share is being formatted any more; an exception of `format` on this thread goes on to
    // the caller once the helper has left. Closes the sharing.
    End run(size_t shares, const Format& format, const Emit& emit, const ShouldStop& should_stop);
    // Called by another thread when it is free: formats and writes shares while some are left,
    // and returns at once when the writing is over or was never shared.
    void help();
    // No share will be offered: a help() waiting or to come returns.
    void close();

  private:
    struct Job;
    bool one_share(std::unique_lock<std::mutex>& lock, Job& job, int worker);

    std::mutex mutex_;
    std::condition_variable changed_;
    Job* job_ = nullptr;
    bool closed_ = false;
};

} // namespace orv
