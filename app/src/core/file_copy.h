// Copies a media file into the library and tells its size and SHA-256 in the same pass. Where the
// file system can clone (copy-on-write), the copy is a clone and only the hash reads the data.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace reelwick {

struct CopiedFile {
    std::int64_t bytes = 0;
    std::string sha256;
};

// Creates `target` (which must not exist) as a complete separate copy of `source`. On failure the
// partial target is removed and FileSystemError is thrown.
CopiedFile copyAndHash(const std::filesystem::path& source, const std::filesystem::path& target);

// How far a copy has come, read from another thread; setting `cancelled` stops it.
struct CopyProgress {
    std::atomic<std::int64_t> copied { 0 };
    std::atomic<std::int64_t> total { 0 }; // known once the copy has opened its source
    std::atomic<bool> cancelled { false };
};

// A copy stopped through CopyProgress::cancelled.
struct CopyCancelled : std::runtime_error {
    CopyCancelled()
        : std::runtime_error("the copy was cancelled")
    {
    }
};

// Creates `target` (which must not exist) as a copy of `source`, reporting its progress. On failure
// or cancellation the partial target is removed and FileSystemError or CopyCancelled is thrown.
void copyFile(const std::filesystem::path& source, const std::filesystem::path& target, CopyProgress& progress);

} // namespace reelwick
