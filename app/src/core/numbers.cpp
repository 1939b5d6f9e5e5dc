/*
 * Turns doubles into text and text into numbers without throwing on bad input: a refused value
 * comes back as nullopt. Formatting takes the shortest round-trip digits from std::to_chars and
 * lays them out again by their decimal exponent. Both parsers trim white space first and accept a
 * text only when its form fits. No state is kept between calls.
 */
#include "core/numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace reelwick {

std::string formatReal(double value)
{
    // NaN, the infinities and zero leave early because the code below needs ordinary digits and an
    // exponent. Zero tests signbit since -0.0 == 0 holds, and its sign would otherwise be lost.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    // to_chars writes no terminating zero, so the string ends at result.ptr.
    std::string scientific(buffer, result.ptr);
    std::string sign;
    if (scientific[0] == '-') {
        sign = "-";
        scientific.erase(0, 1);
    }
    std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    // Without the point, the digits and the exponent describe the value fully: 29.97 arrives as
    // "2.997e+01" and leaves digits "2997" and exponent 1.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    int exponent = std::atoi(scientific.c_str() + e + 1);

    double magnitude = std::fabs(value);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1) mantissa += "." + digits.substr(1);
        return sign + mantissa + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
    }
    std::string text;
    // Three layouts: 0.05 has digits "5" and exponent -2, giving "0." + "0" + "5"; 1500 has "15"
    // and 3, so two zeros and ".0" follow; 29.97 is split after exponent + 1 = 2 digits.
    if (exponent < 0) {
        text = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else if (std::size_t(exponent) + 1 >= digits.size()) {
        text = digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0') + ".0";
    } else {
        text = digits.substr(0, std::size_t(exponent) + 1) + "." + digits.substr(std::size_t(exponent) + 1);
    }
    return sign + text;
}

std::optional<std::int64_t> roundedInt64(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    double rounded = std::round(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return std::nullopt;
    return std::int64_t(rounded);
}

namespace {
std::string_view trimmed(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

std::optional<std::int64_t> parseDecimalInteger(std::string_view text)
{
    text = trimmed(text);
    // from_chars reads a minus sign but refuses a plus, so a leading plus is taken off here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDecimalReal(std::string_view text)
{
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    bool negative = text.front() == '-';
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
    if (body == "Infinity") return negative ? -INFINITY : INFINITY;
    if (body == "NaN") return NAN;
    // from_chars would also read words such as "inf" and a second minus sign, so the body must
    // begin with a digit or a point.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, like any decimal parser of doubles.
        value = std::strtod(std::string(body).c_str(), nullptr);
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace reelwick
