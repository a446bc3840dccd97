#include "base/mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"

namespace orv {

namespace {

long long modification_ns(const struct stat& st) {
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

} // namespace

MappedFile::~MappedFile() {
    guard_.release();
    if (mapped_) ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
}

bool MappedFile::open(const std::filesystem::path& path, std::string& error) {
    if (path_has_control_character(path)) {
        error = control_character_in_name_reason;
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = file_error_reason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        error = S_ISDIR(st.st_mode)  ? file_error_reason(EISDIR)
                : st.st_mode && !err ? std::string("ce n'est pas un fichier ordinaire")
                                     : file_error_reason(err);
        ::close(fd);
        return false;
    }
    // Kept open: its size and date at the end of the reading tell whether it changed meanwhile.
    fd_ = fd;
    mtime_ns_ = modification_ns(st);
    size_ = static_cast<size_t>(st.st_size);
    if (size_ == 0) {
        data_ = "";
        run_mapping_test_hook(path);
        return true;
    }
    // Not populated at once: the pages come in ahead of the reader (sequential read-ahead) and
    // go once it has passed them, so that only a window of the file is resident at any time.
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    int err = errno;
    if (p == MAP_FAILED) {
        error = file_error_reason(err);
        size_ = 0;
        return false;
    }
    ::madvise(p, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(p);
    mapped_ = true;
    guard_.watch(data_, size_);
    run_mapping_test_hook(path);
    return true;
}

void MappedFile::forget(size_t begin, size_t end) const {
    if (!mapped_) return; // the bytes are no mapping: nothing to give back
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(data_);
    const uintptr_t from = (base + begin + page - 1) / page * page;
    const uintptr_t to = (base + std::min(end, size_)) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

bool MappedFile::changed() const {
    if (guard_.faulted()) return true;
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return true;
    return static_cast<size_t>(st.st_size) != size_ || modification_ns(st) != mtime_ns_;
}

} // namespace orv
