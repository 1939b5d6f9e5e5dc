/*
 * Takes a URI reference apart far enough to reach its path, and converts paths to and from
 * percent-encoding. The parser leaves the path encoded, and pathSegments() then splits and decodes
 * it, in that order. Encoding works on whole paths of raw bytes and is the counterpart of
 * percentDecoded().
 */
#include "core/uri.h"

#include <algorithm>
#include <cctype>

namespace reelwick {

namespace {
bool isSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<UriReference> parseUriReference(std::string_view text)
{
    UriReference reference;
    std::string rest(text);
    std::size_t colon = rest.find(':');
    // A colon ends a scheme only when a letter comes first and scheme characters fill the gap, so
    // "a/b:c" stays a path because of its slash.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(rest[0]))
        && std::all_of(rest.begin() + 1, rest.begin() + std::ptrdiff_t(colon), isSchemeChar)) {
        reference.hasScheme = true;
        rest = rest.substr(colon + 1);
    }
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    if (rest.rfind("//", 0) == 0) {
        std::size_t slash = rest.find('/', 2);
        std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        std::size_t at = authority.rfind('@');
        std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
        if (!hostPort.empty() && hostPort[0] == '[') {
            std::size_t close = hostPort.find(']');
            if (close == std::string::npos) return std::nullopt;
            // A bracketed host has colons of its own, so it is removed before the port is sought:
            // "[::1]:80" leaves ":80".
            hostPort = hostPort.substr(close + 1);
        }
        std::size_t portColon = hostPort.rfind(':');
        if (portColon != std::string::npos) {
            std::string port = hostPort.substr(portColon + 1);
            // An empty port, as in "host:", passes because all_of holds for an empty range.
            if (!std::all_of(port.begin(), port.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                return std::nullopt;
        }
    }
    reference.path = rest;
    return reference;
}

std::vector<std::string> pathSegments(const std::string& path)
{
    std::vector<std::string> segments;
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) return segments;
    for (;;) {
        std::size_t slash = rest.find('/');
        // Splitting before decoding keeps an encoded slash inside its segment: "a%2Fb/c" gives
        // "a/b" and "c". A trailing slash gives an empty last segment.
        segments.push_back(percentDecoded(rest.substr(0, slash)));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return segments;
}

std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(char(high * 16 + low));
                // The loop's own step passes the third character. Decoded output is not scanned
                // again, so "%2541" becomes "%41".
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string percentEncodedPath(std::string_view path)
{
    static constexpr std::string_view kept = "-._~!$&'()*+,;=:@/";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // The 0x80 test keeps the result independent of the locale. "%" is not among the kept
        // characters, so an already encoded path would be encoded twice.
        if ((c < 0x80 && std::isalnum(c)) || kept.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace reelwick
