// Number forms shared by the writers: reals in the shortest form that reads back to the same value,
// and the checked rounding of computed times into 64-bit integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reelwick {

// Shortest round-trip text: "5.0", "0.5", "29.97002997002997"; exponent form below 1e-6 and from
// 1e21 on ("1e-7", "1.5e+21"); "NaN", "Infinity", "-Infinity".
std::string formatReal(double value);

// Rounds halves away from zero; nullopt when the value is not finite or leaves the 64-bit range.
std::optional<std::int64_t> roundedInt64(double value);

// A decimal integer with an optional sign, surrounding white space ignored; nullopt otherwise
// (also when it does not fit in 64 bits).
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

// A decimal real ("12", "-0.5", "1e3", "Infinity", "NaN"), surrounding white space ignored.
std::optional<double> parseDecimalReal(std::string_view text);

} // namespace reelwick
