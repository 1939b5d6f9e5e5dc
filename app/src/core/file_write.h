// Files that must never be seen half-written: the text goes to a temporary file in the same folder,
// which then replaces the target in one rename.
#pragma once

#include <filesystem>
#include <string_view>

namespace reelwick {

// Throws FileSystemError; the temporary file is removed when anything fails.
void replaceFile(
    const std::filesystem::path& target, const std::filesystem::path& temporary, std::string_view text);

} // namespace reelwick
