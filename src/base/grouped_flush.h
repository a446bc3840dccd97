#pragma once

// The file layer's bookkeeping of grouped flushes (group_flushes in base/file_io.h), for
// write_file_atomically only.

#include <filesystem>
#include <optional>

#include <sys/types.h>

#include "base/text.h"

namespace orv {

// Whether a grouped replacement of a file of `device` (in `folder`) may be renamed before its data
// is flushed: grouping is on and the file system writes a replacing file's data before the rename.
bool flush_may_follow_rename(const std::filesystem::path& folder, dev_t device);

// Whether the temporaries of dead processes in `folder` are to be looked for: once per interval
// during grouping (a batch would otherwise read the folder at every request).
bool grouped_sweep_due(const std::filesystem::path& folder);

// Records a replacement renamed without its flush; flushes every pending one when the interval
// has passed. The flush's failure, or nothing.
std::optional<Text> note_grouped_write(const std::filesystem::path& target);

} // namespace orv
