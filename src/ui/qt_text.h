#pragma once

#include <QString>

#include <filesystem>

#include "engine/value.h"

// The crossing between the core's texts and Qt's.
namespace orv {

// The core counts code points, Qt UTF-16 units: texts cross over here only.
inline QString to_qstring(const Text& text) { return QString::fromStdU32String(text); }
inline Text to_text(const QString& text) { return text.toStdU32String(); }
inline QString path_to_qstring(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.generic_u16string());
}
inline std::filesystem::path qstring_to_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

} // namespace orv
