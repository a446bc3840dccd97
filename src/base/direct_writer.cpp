#include "base/direct_writer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace orv {

namespace {

// Direct writes start, and are as long as, multiples of the device's block; 4096 covers the
// disks in use.
constexpr size_t block_bytes = 4096;
// Each buffer is written in one call: large enough for the disk's full speed, and three of them
// keep the formatting going while one is written.
constexpr size_t buffer_bytes = size_t(4) << 20;
constexpr size_t buffer_count = 3;

struct FreeAligned {
    void operator()(char* p) const { std::free(p); }
};

} // namespace

struct DirectWriter::Impl {
    int fd;
    std::vector<std::unique_ptr<char, FreeAligned>> buffers;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<size_t> full;   // buffers handed to the thread, in the file's order
    std::vector<size_t> empty; // buffers free to fill
    size_t current = 0;        // the buffer being filled
    size_t filled = 0;         // its bytes
    off_t written_up_to = 0;   // where the thread's next buffer goes (the thread's own)
    bool direct = false;       // the thread's own, once it writes
    bool finishing = false;
    int failure = 0;
    std::thread thread;

    explicit Impl(int f) : fd(f) {
        for (size_t i = 0; i < buffer_count; ++i) {
            char* p = static_cast<char*>(std::aligned_alloc(block_bytes, buffer_bytes));
            if (!p) throw std::bad_alloc();
            buffers.emplace_back(p);
        }
        for (size_t i = 1; i < buffer_count; ++i) empty.push_back(i);
        // The thread first, so that a file left to its ordinary writing never keeps the flag.
        thread = std::thread([this] { run(); });
        std::lock_guard<std::mutex> lock(mutex);
#ifdef O_DIRECT
        const int flags = ::fcntl(fd, F_GETFL);
        direct = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
#else
        direct = false;
#endif
    }

    void through_cache() {
#ifdef O_DIRECT
        if (!direct) return;
        direct = false;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
#endif
    }

    // 0 or errno. A file system that refuses a direct write is written through the cache.
    int write_at(const char* p, size_t n, off_t at) {
        while (n > 0) {
            const ssize_t done = ::pwrite(fd, p, n, at);
            if (done < 0) {
                if (errno == EINTR) continue;
                if (errno == EINVAL && direct) {
                    through_cache();
                    continue;
                }
                return errno;
            }
            if (done == 0) return EIO;
            // A short direct write leaves the rest unaligned.
            if (static_cast<size_t>(done) % block_bytes != 0) through_cache();
            p += done;
            n -= static_cast<size_t>(done);
            at += done;
        }
        return 0;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !full.empty() || finishing; });
            if (full.empty()) return;
            const size_t b = full.front();
            const bool skip = failure != 0;
            lock.unlock();
            const int err = skip ? 0 : write_at(buffers[b].get(), buffer_bytes, written_up_to);
            written_up_to += static_cast<off_t>(buffer_bytes);
            lock.lock();
            full.pop_front();
            empty.push_back(b);
            if (err && !failure) failure = err;
            changed.notify_all();
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finishing = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

DirectWriter::DirectWriter(int fd) : impl_(std::make_unique<Impl>(fd)) {}

DirectWriter::~DirectWriter() { impl_->stop(); }

bool DirectWriter::write(std::string_view bytes) {
    Impl& d = *impl_;
    while (!bytes.empty()) {
        const size_t n = std::min(bytes.size(), buffer_bytes - d.filled);
        std::memcpy(d.buffers[d.current].get() + d.filled, bytes.data(), n);
        d.filled += n;
        bytes.remove_prefix(n);
        if (d.filled < buffer_bytes) break;
        std::unique_lock<std::mutex> lock(d.mutex);
        d.full.push_back(d.current);
        d.changed.notify_all();
        d.changed.wait(lock, [&] { return !d.empty.empty(); });
        d.current = d.empty.back();
        d.empty.pop_back();
        d.filled = 0;
        if (d.failure) return false;
    }
    return error() == 0;
}

int DirectWriter::finish() {
    Impl& d = *impl_;
    d.stop();
    if (d.failure) return d.failure;
    // The last buffer's length need not be a multiple of the block.
    d.through_cache();
    d.failure = d.write_at(d.buffers[d.current].get(), d.filled, d.written_up_to);
    d.filled = 0;
    return d.failure;
}

int DirectWriter::error() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->failure;
}

} // namespace orv
