#include "fec/export/shared_writing.h"

#include <exception>

namespace orv {

struct SharedWriting::Job {
    size_t shares = 0;
    const Format* format = nullptr;
    const Emit* emit = nullptr;
    size_t next = 0;    // the next share to take
    size_t written = 0; // shares in the file
    bool abandoned = false;
    SharedWriting::End end = End::Written;
    int helpers = 0; // helpers inside the job
};

// Takes the next share, formats it outside the lock, and writes it when every earlier share is
// written. False when none was left, or the writing was abandoned.
bool SharedWriting::one_share(std::unique_lock<std::mutex>& lock, Job& job, int worker) {
    if (job.abandoned || job.next == job.shares) return false;
    const size_t share = job.next++;
    lock.unlock();
    std::string_view bytes;
    try {
        bytes = (*job.format)(worker, share);
    } catch (...) {
        lock.lock();
        job.abandoned = true;
        changed_.notify_all();
        throw;
    }
    lock.lock();
    changed_.wait(lock, [&] { return job.written == share || job.abandoned; });
    if (job.abandoned) return false;
    // Only the share's turn writes, so the file needs no lock of its own; the other thread formats
    // its next share meanwhile.
    lock.unlock();
    const bool ok = (*job.emit)(bytes);
    lock.lock();
    if (ok) {
        job.written = share + 1;
    } else {
        job.abandoned = true;
        job.end = End::EmitFailed;
    }
    changed_.notify_all();
    return ok;
}

SharedWriting::End SharedWriting::run(size_t shares, const Format& format, const Emit& emit,
                                      const ShouldStop& should_stop) {
    Job job;
    job.shares = shares;
    job.format = &format;
    job.emit = &emit;
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    changed_.notify_all();
    // However this thread leaves, the helper is out of the job before it goes out of scope.
    struct Leave {
        SharedWriting& s;
        Job& job;
        std::unique_lock<std::mutex>& lock;
        ~Leave() {
            if (!lock.owns_lock()) lock.lock();
            if (job.written < job.shares) job.abandoned = true;
            s.changed_.notify_all();
            s.changed_.wait(lock, [&] { return job.helpers == 0; });
            s.job_ = nullptr;
            s.closed_ = true;
            s.changed_.notify_all();
        }
    } leave{*this, job, lock};
    while (!job.abandoned && job.next < shares) {
        const size_t share = job.next;
        lock.unlock();
        const bool stop = should_stop(share);
        lock.lock();
        if (stop) {
            job.abandoned = true;
            if (job.end == End::Written) job.end = End::Stopped;
            changed_.notify_all();
            break;
        }
        one_share(lock, job, 0);
    }
    // The helper's last share.
    changed_.wait(lock, [&] { return job.written == shares || job.abandoned; });
    return job.end;
}

void SharedWriting::help() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return job_ != nullptr || closed_; });
    if (!job_) return;
    Job& job = *job_;
    ++job.helpers;
    try {
        while (one_share(lock, job, 1)) {
        }
    } catch (...) {
        // The writing thread reports it; nothing of this thread's share reached the file.
        if (!lock.owns_lock()) lock.lock();
        if (job.end == End::Written) job.end = End::HelperFailed;
    }
    --job.helpers;
    changed_.notify_all();
}

void SharedWriting::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

} // namespace orv
