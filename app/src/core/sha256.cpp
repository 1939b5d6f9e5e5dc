/*
 * Computes SHA-256 digests through OpenSSL, either in the calling thread or on a worker that runs
 * beside a copy. The background form is a ring of four buffers guarded by one mutex and one
 * condition variable: the copier calls buffer(), fills it and calls submit(), and the worker
 * hashes the slots in the same order. Calling hex() ends the worker before reading the digest, so
 * nothing may be submitted after it.
 */
#include "core/sha256.h"

#include "core/errors.h"
#include "core/secure_random.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <unistd.h>

namespace reelwick {

namespace {
constexpr std::size_t chunkSize = 1 << 20;

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// The error number is passed in as a value, so later library calls that change errno cannot alter
// the message.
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

// The counters only grow, and a slot is its counter modulo 4. In normal use hashed <= submitted <=
// lent, and lent is at most one ahead of submitted.
struct BackgroundSha256::State {
    static constexpr std::size_t count = 4;
    std::array<std::unique_ptr<unsigned char[]>, count> buffers;
    std::array<std::size_t, count> sizes {};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t lent = 0; // buffers handed to the copier so far
    std::size_t submitted = 0;
    std::size_t hashed = 0;
    bool finishing = false;
    Sha256 hash;
    std::thread worker;
};

BackgroundSha256::BackgroundSha256()
    : m_state(std::make_unique<State>())
{
    for (auto& buffer : m_state->buffers)
        buffer.reset(new unsigned char[bufferSize]);
    State& s = *m_state;
    s.worker = std::thread([&s] {
        for (;;) {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&] { return s.hashed < s.submitted || s.finishing; });
            // Waking with nothing left to hash means finishing is set. Testing the counters rather
            // than the flag lets the worker drain submitted buffers before it ends.
            if (s.hashed == s.submitted) return;
            const std::size_t slot = s.hashed % State::count;
            lock.unlock();
            // Hashing runs unlocked so the copier can fill other slots meanwhile. This slot cannot
            // be lent again yet, because hashed moves on only afterwards.
            s.hash.update(s.buffers[slot].get(), s.sizes[slot]);
            lock.lock();
            ++s.hashed;
            s.changed.notify_all();
        }
    });
}

BackgroundSha256::~BackgroundSha256()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->finishing = true;
    }
    m_state->changed.notify_all();
    // After hex() the thread is already joined; otherwise it must be joined here, since destroying
    // a joinable std::thread terminates the program.
    if (m_state->worker.joinable()) m_state->worker.join();
}

unsigned char* BackgroundSha256::buffer()
{
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    // A buffer lent but not yet submitted is returned again. Otherwise a slot must be free: with 4
    // submitted and 0 hashed the copier waits, and after one is hashed, lent becomes 5 and slot (5
    // - 1) % 4 = 0 is reused.
    if (s.lent == s.submitted) {
        s.changed.wait(lock, [&] { return s.submitted - s.hashed < State::count; });
        ++s.lent;
    }
    return s.buffers[(s.lent - 1) % State::count].get();
}

void BackgroundSha256::submit(std::size_t size)
{
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        s.sizes[s.submitted % State::count] = size;
        s.submitted = s.lent;
    }
    s.changed.notify_all();
}

std::string BackgroundSha256::hex()
{
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        s.finishing = true;
    }
    s.changed.notify_all();
    // The join makes the worker's last update visible here, so the hash can be read without the
    // lock.
    s.worker.join();
    return s.hash.hex();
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
            // A signal may interrupt the read before any byte arrives; the read is then simply
            // repeated. Short reads need no care, as only the bytes got are hashed.
            if (errno == EINTR) continue;
            failRead(file, errno);
        }
        if (got == 0) break;
        hash.update(buffer.get(), std::size_t(got));
    }
    return hash.hex();
}

} // namespace reelwick
