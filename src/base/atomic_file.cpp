#include "base/atomic_file.h"

#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

#include "base/file_io.h"

namespace orv {

AtomicFile::AtomicFile(std::filesystem::path target)
    : target_(std::move(target)), temp_(temporary_path_for(target_)) {}

AtomicFile::~AtomicFile() {
    direct_.reset(); // its thread writes to out_
    if (out_) std::fclose(out_);
    if (!committed_) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

bool AtomicFile::open(std::string& error) {
    if (path_has_control_character(target_)) {
        error = control_character_in_name_reason;
        return false;
    }
    std::error_code ec;
    std::filesystem::path parent = target_.parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        error = "le dossier " + parent.string() + " n'existe pas";
        return false;
    }
    remove_stale_temporaries(parent);
    out_ = std::fopen(temp_.c_str(), "wb");
    if (!out_) {
        error = file_error_reason(errno);
        return false;
    }
    return true;
}

void AtomicFile::write_directly() {
    if (!out_ || direct_) return;
    try {
        direct_ = std::make_unique<DirectWriter>(::fileno(out_));
    } catch (const std::exception&) {
        // The ordinary writing does the same, more slowly.
    }
}

bool AtomicFile::write(std::string_view bytes) {
    if (!out_ || write_failed_) return false;
    if (file_fault_due(FileStep::write) ||
        (direct_ ? !direct_->write(bytes)
                 : std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size())) {
        write_failed_ = true;
        write_errno_ = direct_ && direct_->error() ? direct_->error() : errno ? errno : EIO;
        return false;
    }
    if (direct_) return true;
#ifdef __linux__
    // The disk starts writing in the background as the file grows, so that the flush before the
    // rename has little left to wait for: on a 250 MB processed file it waited 0.2 s with the
    // processor idle. Only a hint: the flush at close still reports any failure.
    unflushed_ += bytes.size();
    if (unflushed_ >= (size_t(8) << 20) && std::fflush(out_) == 0) {
        ::sync_file_range(::fileno(out_), 0, 0, SYNC_FILE_RANGE_WRITE);
        unflushed_ = 0;
    }
#endif
    return true;
}

bool AtomicFile::close(std::string& error) {
    if (!out_) return true;
    int err = write_failed_ ? write_errno_ : 0;
    if (direct_) {
        const int late = direct_->finish();
        direct_.reset();
        if (!err) err = late;
    }
    if (!err && (std::fflush(out_) != 0 || std::ferror(out_))) err = errno ? errno : EIO;
    // On disk before the rename: a crash just after it must not leave an empty target.
    if (!err && (file_fault_due(FileStep::fsync) || ::fsync(::fileno(out_)) != 0))
        err = errno ? errno : EIO;
    if (std::fclose(out_) != 0 && !err) err = errno;
    out_ = nullptr;
    if (err || write_failed_) {
        write_failed_ = true;
        error = file_error_reason(err ? err : EIO);
        return false;
    }
    return true;
}

bool AtomicFile::commit(std::string& error) {
    if (!close(error)) return false;
    if (write_failed_) {
        error = file_error_reason(write_errno_ ? write_errno_ : EIO);
        return false;
    }
    std::error_code ec;
    // A large file replaced is freed on a thread of its own, not in the rename.
    const int replaced = hold_large_file(target_);
    if (file_fault_due(FileStep::rename))
        ec = std::error_code(errno, std::generic_category());
    else
        std::filesystem::rename(temp_, target_, ec);
    release_held_file(replaced);
    if (ec) {
        error = file_error_reason(ec);
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace orv
