// URI references as the interchange formats use them: a lenient parse that finds the scheme and the
// path, percent-decoding, and percent-encoding of a relative path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reelwick {

struct UriReference {
    bool hasScheme = false;
    std::string path; // still percent-encoded
};

// Lenient like a general URI parser: characters not allowed in a URI are taken as they are. Fails
// only on a malformed authority (a port that is not a number, an unclosed "[").
std::optional<UriReference> parseUriReference(std::string_view text);

// The path's segments (a leading "/" gives no empty first segment), percent-decoded.
std::vector<std::string> pathSegments(const std::string& path);

// "%XX" sequences decoded; a broken sequence stays as written.
std::string percentDecoded(std::string_view text);

// A path written as a URI reference: characters that may not stand in a URI path are
// percent-encoded (UTF-8 bytes), slashes are kept. "Media/1-My Clip.mov" → "Media/1-My%20Clip.mov".
std::string percentEncodedPath(std::string_view path);

} // namespace reelwick
