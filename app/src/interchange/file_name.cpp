// `fileName`: the last path segment of a URI reference (percent-decoded) or of a plain path, made safe
// to use as a file name on any system.
#include "model/timeline.h"

#include "core/uri.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace reelwick {

namespace {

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
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80)
            --start;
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
    if (auto reference = parseUriReference(text)) {
        auto segments = pathSegments(reference->path);
        if (!segments.empty()) name = segments.back();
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

std::string fittedFileName(const std::string& prefix, const std::string& name, std::size_t limit)
{
    if (prefix.size() + name.size() <= limit) return prefix + name;
    // An extension is the last dot and what follows, when it is short enough to be one.
    std::string extension;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16
        && prefix.size() + name.size() - dot <= limit)
        extension = name.substr(dot);
    if (prefix.size() >= limit) return prefix.substr(0, limit);
    const std::size_t room
        = limit > prefix.size() + extension.size() ? limit - prefix.size() - extension.size() : 0;
    std::size_t end = std::min(room, name.size() - extension.size());
    // Never cut inside a UTF-8 sequence: back up to the first byte of the character.
    while (end > 0 && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80)
        --end;
    return prefix + name.substr(0, end) + extension;
}

} // namespace reelwick
