// SHA-256 of a whole file, streamed in fixed-size chunks so that memory stays constant however
// large the file is. Blocking: callers on the UI thread use the asynchronous `fileHash`.
#pragma once

#include <filesystem>
#include <string>

namespace reelwick {

// 64 lowercase hexadecimal characters. Throws FileSystemError when the file cannot be read.
std::string sha256OfFile(const std::filesystem::path& file);

} // namespace reelwick
