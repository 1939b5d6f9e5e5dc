// The one JSON convention of the program: compact text, keys in the order they were written, reals in
// the shortest form that reads back to the same number (".0" on whole values), non-ASCII as is.
// Reading keeps integers and reals apart: 5.0 is a real, never an integer.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace reelwick {

using Json = nlohmann::ordered_json;

// `indent` spaces per level where a format asks for readable text; compact by default.
std::string writeJson(const Json& value, int indent = -1);

// Arrays and objects nested deeper than this are refused: far beyond any real file, and a guard for
// every step that walks a value recursively.
constexpr std::size_t jsonDepthLimit = 256;

// Parses a whole JSON text; throws FormatError (empty message) when it is not JSON or nests deeper
// than jsonDepthLimit.
Json readJson(std::string_view text);

// The member of an object, or nullptr when it is absent or null; throws TypeError when `object` is
// not an object.
const Json* fieldOrNull(const Json& object, const char* key);

// Field access that tells integers from reals. Absent and null give nullopt; a value of another
// kind throws TypeError.
std::optional<std::int64_t> integerField(const Json& object, const char* key);
std::optional<double> numberField(const Json& object, const char* key);
std::optional<std::string> textField(const Json& object, const char* key);

} // namespace reelwick
