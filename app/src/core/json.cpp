#include "core/json.h"

#include "core/errors.h"

namespace reelwick {

std::string writeJson(const Json& value, int indent)
{
    // nlohmann already writes doubles in the shortest round-trip form with ".0" on whole values.
    // Invalid UTF-8 (file names on Linux are bytes) is replaced rather than failing the whole write.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Whether arrays and objects nest deeper than `limit` anywhere in the text (brackets inside strings
// do not count). Checked before parsing, so a hostile text never reaches a recursive step.
bool nestsDeeperThan(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

Json readJson(std::string_view text)
{
    if (nestsDeeperThan(text, jsonDepthLimit)) throw FormatError();
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
        // Syntax errors, and numbers the parser cannot hold (1e999): not JSON we can use.
        throw FormatError();
    }
}

const Json* fieldOrNull(const Json& object, const char* key)
{
    if (!object.is_object()) throw TypeError(std::string("not an object where \"") + key + "\" was expected");
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<std::int64_t> integerField(const Json& object, const char* key)
{
    const Json* value = fieldOrNull(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(INT64_MAX))
            throw TypeError(std::string("\"") + key + "\" is too large");
        return std::int64_t(unsignedValue);
    }
    if (!value->is_number_integer()) throw TypeError(std::string("\"") + key + "\" is not an integer");
    return value->get<std::int64_t>();
}

std::optional<double> numberField(const Json& object, const char* key)
{
    const Json* value = fieldOrNull(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) throw TypeError(std::string("\"") + key + "\" is not a number");
    return value->get<double>();
}

std::optional<std::string> textField(const Json& object, const char* key)
{
    const Json* value = fieldOrNull(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw TypeError(std::string("\"") + key + "\" is not a text");
    return value->get<std::string>();
}

} // namespace reelwick
