/*
 * Writes a ZIP archive front to back into a partial file beside the target, with entries stored
 * uncompressed. addText and addFile write a local header and data and keep an Entry in memory;
 * finish turns these entries into the central directory, closes the file and renames it to the
 * target, so it must be the last call. m_end is the append position, while checksums and rewritten
 * text are patched in at earlier offsets without moving it. A writer destroyed before finish has
 * closed the file deletes the partial one.
 */
#include "interchange/zip_writer.h"

#include "core/errors.h"
#include "core/secure_random.h"
#include "core/sha256.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace reelwick {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t chunkSize = BackgroundSha256::bufferSize;
constexpr std::uint32_t narrowLimit = 0xFFFFFFFFu; // sizes and offsets from here on need ZIP64
constexpr std::uint16_t utf8Names = 0x0800;
// The Unix mode sits in the upper 16 bits of the external attributes: octal 0100644 is 0x81A4,
// giving 0x81A40000.
constexpr std::uint32_t regularFileAttributes = (S_IFREG | 0644u) << 16;

// Little-endian fields, as the ZIP format has them.
class Record {
public:
    Record& u16(std::uint64_t value) { return put(value, 2); }
    Record& u32(std::uint64_t value) { return put(value, 4); }
    Record& u64(std::uint64_t value) { return put(value, 8); }
    Record& bytes(const std::string& text)
    {
        m_data.insert(m_data.end(), text.begin(), text.end());
        return *this;
    }
    const std::vector<unsigned char>& data() const { return m_data; }

private:
    // Low byte first: u32(0x04034b50) yields 50 4b 03 04. Bits beyond size bytes are dropped, so
    // callers pass an all-ones marker where a size or offset needs ZIP64.
    Record& put(std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            m_data.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
    std::vector<unsigned char> m_data;
};

// The MS-DOS time and date of a moment, in local time as ZIP tools read them.
std::pair<std::uint16_t, std::uint16_t> dosTime(std::time_t moment)
{
    std::tm local {};
    if (!::localtime_r(&moment, &local) || local.tm_year < 80) return { 0, (1 << 5) | 1 }; // 1980-01-01
    // Seconds are halved to fit five bits, so odd ones are lost: 13:45:31 gives 26624 + 1440 + 15
    // = 28079 and reads back as 13:45:30.
    return { std::uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)),
        std::uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday) };
}

[[noreturn]] void fail(const char* what, const fs::path& path, int error)
{
    throw FileSystemError(std::string(what) + ": " + std::strerror(error), path.string());
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

ZipStreamWriter::ZipStreamWriter(const fs::path& target, Zip64 zip64)
    : m_target(target)
    , m_alwaysWide(zip64 == Zip64::always)
    , m_partial(target.parent_path() / (".reelwick-" + secureRandomHex(8) + ".part"))
{
    // The partial file shares the target's folder, which keeps the final rename within one
    // directory. O_EXCL makes a name clash fail instead of overwriting another file.
    m_fd = ::open(m_partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (m_fd < 0) fail("cannot create the package", target, errno);
}

ZipStreamWriter::~ZipStreamWriter()
{
    // finish sets m_fd to -1, so an open descriptor here means the archive was not completed.
    if (m_fd >= 0) {
        ::close(m_fd);
        std::error_code ignored;
        fs::remove(m_partial, ignored);
    }
}

bool ZipStreamWriter::wide(std::uint64_t value) const
{
    // The limit itself counts as wide because 0xFFFFFFFF in a 32-bit field marks a value held in
    // ZIP64: 4294967294 still fits, 4294967295 does not.
    return m_alwaysWide || value >= narrowLimit;
}

void ZipStreamWriter::writeAt(std::uint64_t offset, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t written = ::pwrite(m_fd, bytes, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("cannot write the package", m_target, errno);
        }
        bytes += written;
        offset += std::uint64_t(written);
        size -= std::size_t(written);
    }
}

void ZipStreamWriter::append(const void* data, std::size_t size)
{
    writeAt(m_end, data, size);
    m_end += size;
}

// The local header with the entry's size (known before its data) and its CRC (patched in after).
void ZipStreamWriter::writeLocalHeader(Entry& entry)
{
    entry.offset = m_end;
    const bool wideSize = wide(entry.size);
    Record header;
    // Method 0 means stored, so compressed and uncompressed size are the same number. The date
    // field ends at byte 14, where the CRC begins; addFile and rewriteText patch it there.
    header.u32(0x04034b50).u16(wideSize ? 45 : 20).u16(utf8Names).u16(0).u16(entry.time).u16(entry.date);
    header.u32(entry.crc).u32(wideSize ? narrowLimit : entry.size).u32(wideSize ? narrowLimit : entry.size);
    header.u16(entry.name.size()).u16(wideSize ? 20 : 0).bytes(entry.name);
    // Two bytes of id, two of length and two 8-byte sizes make the 20 announced above.
    if (wideSize) header.u16(0x0001).u16(16).u64(entry.size).u64(entry.size);
    append(header.data().data(), header.data().size());
    entry.dataOffset = m_end;
}

std::size_t ZipStreamWriter::addText(const std::string& name, const std::string& text)
{
    Entry entry;
    entry.name = name;
    entry.crc = std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    entry.size = text.size();
    std::tie(entry.time, entry.date) = dosTime(std::time(nullptr));
    writeLocalHeader(entry);
    append(text.data(), text.size());
    m_entries.push_back(std::move(entry));
    return m_entries.size() - 1;
}

void ZipStreamWriter::rewriteText(std::size_t number, const std::string& text)
{
    Entry& entry = m_entries.at(number);
    // Later entries may already lie behind this one, so the new text must have exactly the old
    // length in bytes. The CRC then changes in two places: in the entry, for the central
    // directory, and in the local header.
    if (text.size() != entry.size) throw FileSystemError("cannot rewrite a package entry", entry.name);
    entry.crc = std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    writeAt(entry.dataOffset, text.data(), text.size());
    Record crc;
    crc.u32(entry.crc);
    writeAt(entry.offset + 14, crc.data().data(), 4);
}

CopiedFile ZipStreamWriter::addFile(const std::string& name, const fs::path& file, bool hash,
    const std::function<void(std::int64_t)>& written)
{
    Descriptor in { ::open(file.c_str(), O_RDONLY | O_CLOEXEC) };
    struct stat info { };
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))
        fail("cannot read file", file, errno);
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Entry entry;
    entry.name = name;
    entry.size = std::uint64_t(info.st_size);
    std::tie(entry.time, entry.date) = dosTime(info.st_mtime);
    writeLocalHeader(entry);

    // Read once: the CRC and the copy here, the SHA-256 on a thread of its own.
    std::optional<BackgroundSha256> digest;
    if (hash) digest.emplace();
    std::unique_ptr<unsigned char[]> own(hash ? nullptr : new unsigned char[chunkSize]);
    uLong crc = crc32_z(0, nullptr, 0);
    std::uint64_t total = 0;
    for (;;) {
        unsigned char* buffer = digest ? digest->buffer() : own.get();
        const ssize_t got = ::read(in.fd, buffer, chunkSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("cannot read file", file, errno);
        }
        if (got == 0) break;
        total += std::uint64_t(got);
        // A file that grew is stopped before the surplus is written; one that shrank ends the loop
        // early. Either way total differs from entry.size and the check after the loop throws.
        if (total > entry.size) break;
        // The hashing thread gets the buffer while the CRC and the write below still read it, so
        // nothing may change its bytes after submit.
        if (digest) digest->submit(std::size_t(got));
        crc = crc32_z(crc, buffer, std::size_t(got));
        append(buffer, std::size_t(got));
        if (written) written(got);
    }
    if (total != entry.size) throw FileSystemError("the file changed while it was packed", file.string());
    entry.crc = std::uint32_t(crc);
    Record field;
    field.u32(entry.crc);
    writeAt(entry.offset + 14, field.data().data(), 4);
    m_entries.push_back(std::move(entry));
    return CopiedFile { std::int64_t(total), digest ? digest->hex() : std::string() };
}

void ZipStreamWriter::finish()
{
    const std::uint64_t directoryStart = m_end;
    for (const Entry& entry : m_entries) {
        const bool wideSize = wide(entry.size);
        const bool wideOffset = wide(entry.offset);
        Record extra;
        // Values whose 32-bit field is all ones go in here, sizes before offset. Unless ZIP64 is
        // forced, a small file placed beyond 4 GiB has just the offset: 8 bytes, or 12 with id and
        // length.
        if (wideSize) extra.u64(entry.size).u64(entry.size);
        if (wideOffset) extra.u64(entry.offset);
        Record header;
        header.u32(0x02014b50).u16(0x0300 | 45).u16(wideSize || wideOffset ? 45 : 20).u16(utf8Names).u16(0);
        header.u16(entry.time).u16(entry.date).u32(entry.crc);
        header.u32(wideSize ? narrowLimit : entry.size).u32(wideSize ? narrowLimit : entry.size);
        const std::size_t extraSize = extra.data().empty() ? 0 : extra.data().size() + 4;
        header.u16(entry.name.size()).u16(extraSize).u16(0).u16(0).u16(0).u32(regularFileAttributes);
        header.u32(wideOffset ? narrowLimit : entry.offset).bytes(entry.name);
        if (extraSize) header.u16(0x0001).u16(extra.data().size());
        append(header.data().data(), header.data().size());
        if (extraSize) append(extra.data().data(), extra.data().size());
    }
    const std::uint64_t directorySize = m_end - directoryStart;
    const std::uint64_t count = m_entries.size();
    Record end;
    if (m_alwaysWide || count >= 0xFFFF || directoryStart >= narrowLimit || directorySize >= narrowLimit) {
        const std::uint64_t wideEnd = m_end;
        // 44 counts the bytes after its own field: 2 + 2 + 4 + 4 and four times 8. The locator
        // that follows points back to wideEnd.
        end.u32(0x06064b50).u64(44).u16(0x0300 | 45).u16(45).u32(0).u32(0).u64(count).u64(count);
        end.u64(directorySize).u64(directoryStart);
        end.u32(0x07064b50).u32(0).u64(wideEnd).u32(1);
    }
    // Fields too small for their value hold all ones; readers then take the ZIP64 record.
    const std::uint64_t shortCount = m_alwaysWide ? 0xFFFF : std::min<std::uint64_t>(count, 0xFFFF);
    end.u32(0x06054b50).u16(0).u16(0).u16(shortCount).u16(shortCount);
    end.u32(wide(directorySize) ? narrowLimit : directorySize);
    end.u32(wide(directoryStart) ? narrowLimit : directoryStart).u16(0);
    append(end.data().data(), end.data().size());
    // close can report a delayed write error, so it is checked before the target is replaced.
    if (::close(m_fd) != 0) {
        m_fd = -1;
        std::error_code ignored;
        fs::remove(m_partial, ignored);
        fail("cannot write the package", m_target, errno);
    }
    m_fd = -1;
    std::error_code error;
    // An existing target is replaced in one step. On failure the partial file is removed here, as
    // the destructor skips it once m_fd is -1.
    fs::rename(m_partial, m_target, error);
    if (error) {
        fs::remove(m_partial, error);
        throw FileSystemError("cannot write the package", m_target.string());
    }
}

} // namespace reelwick
