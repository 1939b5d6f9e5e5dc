/*
 * Swaps a file's text in one step by renaming a finished temporary file over it, so a failed write
 * leaves the old target as it was.
 */
#include "core/file_write.h"

#include "core/errors.h"

#include <fstream>

namespace reelwick {

namespace fs = std::filesystem;

void replaceFile(const fs::path& target, const fs::path& temporary, std::string_view text)
{
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        // Buffered text may fail only when flushed, so the stream is tested afterwards.
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw FileSystemError("cannot write file", temporary.string());
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        throw FileSystemError("cannot replace file", target.string());
    }
}

} // namespace reelwick
