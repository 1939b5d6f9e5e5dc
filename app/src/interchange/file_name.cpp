// `fileName`: the last path segment of a URI reference (percent-decoded) or of a plain path, made safe
// to use as a file name on any system.
#include "interchange/timeline.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace reelwick {

namespace {

bool isSchemeStart(char c) { return std::isalpha(static_cast<unsigned char>(c)); }
bool isSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The path of a URI reference, or nullopt when the reference cannot be parsed.
std::optional<std::string> uriPath(const std::string& text)
{
    std::string rest = text;
    std::size_t colon = rest.find(':');
    if (colon != std::string::npos && colon > 0 && isSchemeStart(rest[0])
        && std::all_of(rest.begin() + 1, rest.begin() + std::ptrdiff_t(colon), isSchemeChar))
        rest = rest.substr(colon + 1);
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    if (rest.rfind("//", 0) == 0) {
        std::size_t slash = rest.find('/', 2);
        std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        std::string hostPort = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
        if (!hostPort.empty() && hostPort[0] == '[') {
            std::size_t close = hostPort.find(']');
            if (close == std::string::npos) return std::nullopt;
            hostPort = hostPort.substr(close + 1);
        }
        std::size_t portColon = hostPort.rfind(':');
        if (portColon != std::string::npos) {
            std::string port = hostPort.substr(portColon + 1);
            if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                return std::nullopt;
        }
    }
    return rest;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string posixBaseName(const std::string& text)
{
    std::size_t end = text.find_last_not_of('/');
    if (end == std::string::npos) return text.empty() ? std::string() : std::string("/");
    std::size_t slash = text.rfind('/', end);
    std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    return text.substr(begin, end - begin + 1);
}

// Length of a white-space code point at `at` in UTF-8, or 0.
std::size_t whiteSpaceAt(const std::string& text, std::size_t at)
{
    static const char* const wide[] = { "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
        "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f",
        "\u205f", "\u3000", "\ufeff" };
    char c = text[at];
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (const char* space : wide) {
        std::string_view candidate(space);
        if (text.compare(at, candidate.size(), candidate) == 0) return candidate.size();
    }
    return 0;
}

std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t width = whiteSpaceAt(text, begin);
        if (!width) break;
        begin += width;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the previous code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
        std::size_t width = whiteSpaceAt(text, start);
        if (!width || start + width != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace

std::string fileName(std::string_view input)
{
    std::string original(input);
    std::string text = original;
    std::replace(text.begin(), text.end(), '\\', '/');

    std::optional<std::string> name;
    if (auto path = uriPath(text)) {
        std::string segments = *path;
        if (!segments.empty() && segments[0] == '/') segments.erase(0, 1);
        if (!segments.empty()) {
            std::size_t slash = segments.rfind('/');
            name = percentDecoded(slash == std::string::npos ? segments : segments.substr(slash + 1));
        }
    }
    std::string result = name ? *name : posixBaseName(original);

    for (char& c : result) {
        auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
    }
    result = trimmed(result);
    if (result.empty() || result == "." || result == "..") return "Media";
    return result;
}

} // namespace reelwick
