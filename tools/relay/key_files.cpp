/*
 * Returns the key kept in a file, creating the file on first use. An existing file is opened once,
 * and each check is made on that open descriptor before its first line is taken as the key. A
 * missing one is written in full under a temporary name in the same folder and then hard-linked to
 * its real name. Failures leave as KeyFileError, and system ones take their reason from errno, so
 * that must still hold the failing call's value.
 */
#include "key_files.h"

#include "core/secure_random.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace reelwick::relay {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t keyLength = 64;

std::string systemError(const std::string& what, const fs::path& path)
{
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// Closes the descriptor on each way out, exceptions included. Copying is barred because two owners
// would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Makes each missing folder of `folder` with mode 0700: a key must never sit where others can swap it.
void makeFolder(const fs::path& folder)
{
    // The recursion stops at the first folder that exists, or at the empty parent of a bare
    // relative name.
    if (folder.empty() || fs::exists(folder)) return;
    makeFolder(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw KeyFileError(systemError("cannot make the folder", folder));
}

// The key of an existing file; nullopt when there is no file.
std::optional<std::string> readKey(const fs::path& file)
{
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer, so the plain-file check
    // below is reached.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP)
            throw KeyFileError("the key file " + file.string() + " is a symbolic link; remove it");
        throw KeyFileError(systemError("cannot read the key file", file));
    }
    struct stat facts { };
    if (::fstat(fd.get(), &facts) != 0) throw KeyFileError(systemError("cannot read the key file", file));
    if (!S_ISREG(facts.st_mode)) throw KeyFileError("the key file " + file.string() + " is not a plain file");
    if (facts.st_uid != ::geteuid())
        throw KeyFileError("the key file " + file.string() + " belongs to another user");
    // Mode 0640 leaves 040 under this mask and is refused; 0600 leaves 0.
    if ((facts.st_mode & 077) != 0)
        throw KeyFileError(
            "the key file " + file.string() + " can be read by others; run: chmod 600 " + file.string());
    char buffer[256];
    const ssize_t read = ::read(fd.get(), buffer, sizeof buffer);
    if (read < 0) throw KeyFileError(systemError("cannot read the key file", file));
    std::string key(buffer, std::size_t(read));
    if (const auto end = key.find_first_of("\r\n"); end != std::string::npos) key.resize(end);
    // A shorter key than the generated one is accepted down to 32 characters; an empty file is
    // refused, not refilled.
    if (key.size() < 32)
        throw KeyFileError("the key file " + file.string() + " holds no key; remove it to make a new one");
    return key;
}

} // namespace

std::string loadOrMakeKey(const fs::path& file)
{
    if (std::optional<std::string> key = readKey(file)) return *key;
    makeFolder(file.parent_path());

    // Written in full under a name of its own, then linked into place: link never replaces a file,
    // so a relay started at the same moment keeps the key that got there first.
    std::string pattern = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
    // The call replaces the X's in `pattern` with the real name, so `temporary` can only be set
    // afterwards.
    const Descriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) throw KeyFileError(systemError("cannot write the key file", file));
    const fs::path temporary = pattern;
    // One byte gives two hexadecimal digits: 32 bytes for 64 characters.
    const std::string key = secureRandomHex(keyLength / 2);
    const std::string line = key + '\n';
    const bool written
        = ::write(fd.get(), line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd.get()) == 0;
    const int linked = written ? ::link(temporary.c_str(), file.c_str()) : -1;
    // Saved because the unlink that follows may overwrite errno.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!written) throw KeyFileError(systemError("cannot write the key file", file));
    if (linked != 0) {
        // Another process made the file first; its key passes the same checks as any existing one.
        if (linkError == EEXIST) {
            if (std::optional<std::string> theirs = readKey(file)) return *theirs;
        }
        errno = linkError;
        throw KeyFileError(systemError("cannot write the key file", file));
    }
    return key;
}

} // namespace reelwick::relay
