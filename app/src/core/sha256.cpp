#include "core/sha256.h"

#include "core/errors.h"
#include "core/secure_random.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace reelwick {

namespace {
constexpr std::size_t chunkSize = 1 << 20;

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

[[noreturn]] void failRead(const std::filesystem::path& file, int error)
{
    throw FileSystemError(std::string("cannot read file: ") + std::strerror(error), file.string());
}
} // namespace

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::update(const void* data, std::size_t size)
{
    EVP_DigestUpdate(m_context, data, size);
}

std::string Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, digest, &length);
    return hexText(digest, length);
}

std::string sha256OfFile(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failRead(file, errno);
    FileCloser closer { fd };
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    Sha256 hash;

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunkSize]);
    for (;;) {
        ssize_t got = ::read(fd, buffer.get(), chunkSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            failRead(file, errno);
        }
        if (got == 0) break;
        hash.update(buffer.get(), std::size_t(got));
    }
    return hash.hex();
}

} // namespace reelwick
