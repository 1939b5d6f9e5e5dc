#include "core/json.h"

#include "core/errors.h"

namespace reelwick {

std::string writeJson(const Json& value)
{
    // nlohmann already writes doubles in the shortest round-trip form with ".0" on whole values.
    // Invalid UTF-8 (file names on Linux are bytes) is replaced rather than failing the whole write.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json readJson(std::string_view text)
{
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
