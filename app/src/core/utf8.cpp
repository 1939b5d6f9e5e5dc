/*
 * Checks text for well-formed UTF-8, and can repair it or refuse it with an exception. All of it
 * rests on one function that measures the sequence at a position and returns 0 when there is none,
 * so every caller advances by a nonzero step.
 */
#include "core/utf8.h"

#include "core/errors.h"

namespace reelwick {

namespace {
// The length of the valid UTF-8 sequence at `i`, or 0.
std::size_t sequenceAt(const unsigned char* bytes, std::size_t size, std::size_t i)
{
    unsigned char c = bytes[i];
    if (c < 0x80) return 1;
    std::size_t length;
    char32_t code;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        code = c & 0x07;
    } else {
        // Continuation bytes (0x80 to 0xBF) cannot start a sequence.
        return 0;
    }
    // The length is checked before the following bytes are read, so a sequence cut off by the end
    // of the text is refused without reading past it.
    if (i + length > size) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((bytes[i + k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    static constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // The table is indexed by length. The bytes C0 80 decode to 0, below the 0x80 that two bytes
    // must reach, while C3 A9 gives 0xE9 and passes.
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}
} // namespace

bool isValidUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(bytes, text.size(), i);
        if (!length) return false;
        i += length;
    }
    return true;
}

std::string validUtf8(std::string_view text)
{
    if (isValidUtf8(text)) return std::string(text);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(bytes, text.size(), i);
        if (length) {
            result.append(text.substr(i, length));
            i += length;
        } else {
            result.append("\uFFFD");
            // Moving one byte lets a valid sequence right after the bad byte survive. A cut-off E2
            // 82 therefore yields two replacement characters.
            ++i;
        }
    }
    return result;
}

void requireUtf8(std::string_view text)
{
    if (!isValidUtf8(text)) throw FormatError();
}

} // namespace reelwick
