// UTF-8 validation of texts read from files: a description that is not UTF-8 is refused before any
// reader sees it.
#pragma once

#include <string>
#include <string_view>

namespace reelwick {

bool isValidUtf8(std::string_view text);

// Throws FormatError (empty message) when the text is not valid UTF-8.
void requireUtf8(std::string_view text);

// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD: how a
// name decoded from outside input becomes one name, the same in every file that carries it.
std::string validUtf8(std::string_view text);

} // namespace reelwick
