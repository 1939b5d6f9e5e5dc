// The one guard every XML reader applies first: a document that declares entities is refused before
// parsing, so nothing is ever expanded or fetched.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace reelwick {

inline bool declaresEntity(std::string_view text)
{
    static constexpr std::string_view marker = "<!entity";
    auto found = std::search(text.begin(), text.end(), marker.begin(), marker.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return found != text.end();
}

} // namespace reelwick
