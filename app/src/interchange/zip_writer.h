// Writes a ZIP of stored (uncompressed) entries in one pass over each file's data: the CRC-32 the
// archive needs and, when asked, the file's SHA-256 are computed from the same bytes as they are
// written, so every medium is read once. An entry already written can be given new content of the
// same length (a manifest whose hashes are known only at the end). The archive is written under a
// temporary name beside the target and takes the target's name only when it is complete.
#pragma once

#include "core/file_copy.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace reelwick {

class ZipStreamWriter {
public:
    // ZIP64 records are written where sizes or offsets need them, or everywhere (as `zip -fz` does).
    enum class Zip64 { whereNeeded, always };
    // Throws FileSystemError when the folder cannot take the archive.
    explicit ZipStreamWriter(const std::filesystem::path& target, Zip64 zip64 = Zip64::whereNeeded);
    // Without `finish`, the partial archive is removed and the target is left as it was.
    ~ZipStreamWriter();
    ZipStreamWriter(const ZipStreamWriter&) = delete;
    ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

    // Adds a text entry; returns its number.
    std::size_t addText(const std::string& name, const std::string& text);
    // Replaces the content of entry `number` (added with addText) by `text` of the same length.
    void rewriteText(std::size_t number, const std::string& text);
    // Adds a file's data. `written` hears of every chunk's size. The result has the SHA-256 only
    // when `hash` is set. Throws FileSystemError when the file cannot be read or changes meanwhile.
    CopiedFile addFile(const std::string& name, const std::filesystem::path& file, bool hash,
        const std::function<void(std::int64_t)>& written = {});
    // Writes the central directory and gives the archive the target's name.
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0; // of the local header
        std::uint16_t time = 0, date = 0;
        std::uint64_t dataOffset = 0;
    };
    // Writes the entry's local header; sets its offsets.
    void writeLocalHeader(Entry& entry);
    void writeAt(std::uint64_t offset, const void* data, std::size_t size);
    void append(const void* data, std::size_t size);

    bool wide(std::uint64_t value) const;

    std::filesystem::path m_target;
    bool m_alwaysWide = false;
    std::filesystem::path m_partial;
    int m_fd = -1;
    std::uint64_t m_end = 0;
    std::vector<Entry> m_entries;
};

} // namespace reelwick
