/*
 * Copies a file to a new path through raw descriptors, either hashing it on the way or reporting
 * progress and allowing cancellation. Both functions refuse an existing target, retry interrupted
 * calls, and delete their partial target before passing a failure on.
 */
#include "core/file_copy.h"

#include "core/errors.h"
#include "core/sha256.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reelwick {

namespace {
constexpr std::size_t chunkSize = 1 << 20;

// Closes its descriptor when the scope ends, on exceptions too. It must have one owner, since a
// copy would close the same number twice.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Takes the error as an argument so that `errno` is read at the call, before building the message
// can change it.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error)
{
    throw FileSystemError(std::string(what) + ": " + std::strerror(error), path.string());
}

// A copy that failed half-way leaves nothing behind.
void discard(Descriptor& out, const std::filesystem::path& target)
{
    ::close(out.fd);
    // Keeps the destructor from closing the number again, which by then may belong to another
    // file.
    out.fd = -1;
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
}

// write() may accept only part: if it takes 4096 of 1048576 bytes, the loop goes on with the other
// 1044480. On false, `errno` still holds the cause for the caller.
bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}
} // namespace

CopiedFile copyAndHash(const std::filesystem::path& source, const std::filesystem::path& target)
{
    Descriptor in { ::open(source.c_str(), O_RDONLY | O_CLOEXEC) };
    if (in.fd < 0) fail("cannot read file", source, errno);
    // O_EXCL makes an existing target fail here, before the try block, so discard() only ever
    // removes a file created by this call.
    Descriptor out { ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) };
    if (out.fd < 0) fail("cannot create file", target, errno);

    try {
        // Where cloning fails, the code falls through to the ordinary read and write loop.
        if (::ioctl(out.fd, FICLONE, in.fd) == 0) {
            struct stat info { };
            ::fstat(out.fd, &info);
            return CopiedFile { std::int64_t(info.st_size), sha256OfFile(target) };
        }
        ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        Sha256 hash;
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunkSize]);
        std::int64_t total = 0;
        for (;;) {
            ssize_t got = ::read(in.fd, buffer.get(), chunkSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                fail("cannot read file", source, errno);
            }
            if (got == 0) break;
            hash.update(buffer.get(), std::size_t(got));
            if (!writeAll(out.fd, buffer.get(), std::size_t(got))) fail("cannot write file", target, errno);
            // Counts the bytes actually hashed, so size and hash agree even if the source changes
            // length meanwhile.
            total += got;
        }
        return CopiedFile { total, hash.hex() };
    } catch (...) {
        discard(out, target);
        throw;
    }
}

void copyFile(const std::filesystem::path& source, const std::filesystem::path& target, CopyProgress& progress)
{
    Descriptor in { ::open(source.c_str(), O_RDONLY | O_CLOEXEC) };
    if (in.fd < 0) fail("cannot read file", source, errno);
    struct stat info { };
    if (::fstat(in.fd, &info) != 0) fail("cannot read file", source, errno);
    progress.total = std::int64_t(info.st_size);
    Descriptor out { ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) };
    if (out.fd < 0) fail("cannot create file", target, errno);
    try {
        ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunkSize]);
        for (;;) {
            // Checked once per chunk, so a cancellation takes effect after at most 1 MiB more.
            // Thrown inside the try block, it removes the partial target too.
            if (progress.cancelled) throw CopyCancelled();
            ssize_t got = ::read(in.fd, buffer.get(), chunkSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                fail("cannot read file", source, errno);
            }
            if (got == 0) break;
            if (!writeAll(out.fd, buffer.get(), std::size_t(got))) fail("cannot write file", target, errno);
            progress.copied += got;
        }
        // Delayed write errors can surface here, so `copied` may reach `total` before the copy has
        // succeeded.
        if (::fsync(out.fd) != 0) fail("cannot write file", target, errno);
    } catch (...) {
        discard(out, target);
        throw;
    }
}

} // namespace reelwick
