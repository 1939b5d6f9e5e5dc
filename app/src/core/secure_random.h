// Cryptographically secure random values (OpenSSL's generator).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reelwick {

std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// `count` random bytes written as two lowercase hexadecimal digits each.
std::string secureRandomHex(std::size_t count);

std::string hexText(const std::uint8_t* bytes, std::size_t count);

} // namespace reelwick
