// Copies a media file into the library and tells its size and SHA-256 in the same pass. Where the
// file system can clone (copy-on-write), the copy is a clone and only the hash reads the data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace reelwick {

struct CopiedFile {
    std::int64_t bytes = 0;
    std::string sha256;
};

// Creates `target` (which must not exist) as a complete separate copy of `source`. On failure the
// partial target is removed and FileSystemError is thrown.
CopiedFile copyAndHash(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace reelwick
