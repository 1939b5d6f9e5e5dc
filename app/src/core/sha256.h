// SHA-256 of a whole file, streamed in fixed-size chunks so that memory stays constant however
// large the file is. Blocking: callers on the UI thread use the asynchronous `fileHash`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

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

// 64 lowercase hexadecimal characters. Throws FileSystemError when the file cannot be read.
std::string sha256OfFile(const std::filesystem::path& file);

} // namespace reelwick
