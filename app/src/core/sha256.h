// SHA-256 of a whole file, streamed in fixed-size chunks so that memory stays constant however
// large the file is. Blocking: callers on the UI thread use the asynchronous `fileHash`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

struct evp_md_ctx_st;

namespace reelwick {

// A SHA-256 computed piece by piece, for data that passes through anyway (copies, extractions).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    // 64 lowercase hexadecimal characters; call once, at the end.
    std::string hex();

private:
    evp_md_ctx_st* m_context;
};

// A SHA-256 of data being copied, computed on a thread of its own: a copy that hashes then takes
// the time of the slower of the two, not of both. The copier fills buffers the hash lends it, in
// order, and hands each one back with the number of bytes it holds.
class BackgroundSha256 {
public:
    static constexpr std::size_t bufferSize = 1 << 20;

    BackgroundSha256();
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    // A free buffer of `bufferSize` bytes; waits while every buffer waits to be hashed.
    unsigned char* buffer();
    // The buffer from the last `buffer()` call now holds `size` bytes to hash, and is not touched again.
    void submit(std::size_t size);
    // Waits for every submitted byte; call once, at the end.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// 64 lowercase hexadecimal characters. Throws FileSystemError when the file cannot be read.
std::string sha256OfFile(const std::filesystem::path& file);

} // namespace reelwick
