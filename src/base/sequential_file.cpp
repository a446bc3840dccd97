/*
 * Reads a regular file front to back through a bare descriptor, which the destructor closes. A
 * successful open() must come before read() and rewind(), which both move the one file position
 * the descriptor holds.
 */
#include "base/sequential_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"

namespace orv {

SequentialFile::~SequentialFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SequentialFile::open(const std::filesystem::path& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = file_error_reason(errno);
        return false;
    }
    // Stored before the checks below, so that the destructor closes the descriptor when they
    // refuse the file.
    fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error =
            S_ISDIR(st.st_mode) ? file_error_reason(EISDIR) : "ce n'est pas un fichier ordinaire";
        return false;
    }
    size_ = static_cast<size_t>(st.st_size);
    return true;
}

// One call may give fewer bytes than `room` before the end; only a `got` of 0 marks the end.
bool SequentialFile::read(char* buffer, size_t room, size_t& got, std::string& why) {
    ssize_t n;
    do n = ::read(fd_, buffer, room);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        why = file_error_reason(errno);
        return false;
    }
    got = static_cast<size_t>(n);
    return true;
}

bool SequentialFile::rewind(std::string& why) {
    if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
    why = file_error_reason(errno);
    return false;
}

} // namespace orv
