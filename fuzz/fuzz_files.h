// The readers below take a path: each input is written to a file of a folder of this process.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv::fuzz {

inline const std::filesystem::path& own_folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path f =
            std::filesystem::temp_directory_path() / ("orvane-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

inline std::filesystem::path put(const std::string& name, std::string_view bytes) {
    const std::filesystem::path file = own_folder() / name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
    return file;
}

} // namespace orv::fuzz
