/*
 * Draws random bytes from OpenSSL and writes bytes as lowercase hexadecimal text, throwing when
 * the generator reports failure.
 */
#include "core/secure_random.h"

#include <openssl/rand.h>
#include <stdexcept>

namespace reelwick {

std::vector<std::uint8_t> secureRandomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    // A count of zero skips the generator and returns an empty vector.
    if (count > 0 && RAND_bytes(bytes.data(), int(count)) != 1)
        throw std::runtime_error("the secure random source failed");
    return bytes;
}

std::string hexText(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // The high half comes first, so the byte 0xAF becomes "af".
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

std::string secureRandomHex(std::size_t count)
{
    auto bytes = secureRandomBytes(count);
    return hexText(bytes.data(), bytes.size());
}

} // namespace reelwick
