/*
 * Pins down how JSON text is written and read back through writeJson, readJson and the typed field
 * readers. Reading fails in two separate ways: text that cannot become a document raises
 * FormatError, while a well-formed document with the wrong kind of value in a field raises
 * TypeError. Real numbers must survive the trip through text unchanged, and nesting is limited
 * before parsing.
 */
#include "core/errors.h"
#include "core/json.h"

#include <gtest/gtest.h>

using namespace reelwick;

TEST(JsonWriting, IsCompactKeepsKeyOrderAndWritesNonAsciiAsIs)
{
    Json value = Json::object();
    value["zeta"] = 1;
    value["alpha"] = "Проект 项目";
    value["list"] = Json::array({ true, nullptr });
    EXPECT_EQ(writeJson(value), R"({"zeta":1,"alpha":"Проект 项目","list":[true,null]})");
}

TEST(JsonWriting, RealsUseTheShortestRoundTripFormWithPointZeroOnWholeValues)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 5.0, "5.0" },
        { 0.1, "0.1" },
        { -2.0, "-2.0" },
        { 29.97002997002997, "29.97002997002997" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { 0.55, "0.55" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writeJson(Json(c.value)), c.text) << c.value;
        // Exact equality is intended here: the shortest text must still identify the same double,
        // so a tolerance would hide a lost digit.
        EXPECT_EQ(readJson(writeJson(Json(c.value))).get<double>(), c.value);
    }
}

TEST(JsonReading, KeepsIntegersAndRealsApart)
{
    Json object = readJson(R"({"bytes":5.0,"count":5,"name":"a","none":null})");
    // The written form decides the kind: 5.0 is a real and is refused as an integer although its
    // value is whole, while numberField accepts both 5.0 and 5.
    EXPECT_THROW(integerField(object, "bytes"), TypeError);
    EXPECT_EQ(integerField(object, "count"), 5);
    EXPECT_EQ(numberField(object, "bytes"), 5.0);
    EXPECT_EQ(numberField(object, "count"), 5.0);
    // An absent member and an explicit null both read as no value; a value of the wrong kind
    // throws instead.
    EXPECT_EQ(integerField(object, "absent"), std::nullopt);
    EXPECT_EQ(integerField(object, "none"), std::nullopt);
    EXPECT_THROW(textField(object, "count"), TypeError);
    EXPECT_EQ(textField(object, "name"), "a");
    // This is 2^64 - 1, above the signed 64-bit maximum, so it must throw rather than wrap round
    // to -1.
    EXPECT_THROW(integerField(readJson(R"({"big":18446744073709551615})"), "big"), TypeError);
}

TEST(JsonReading, TextThatIsNotJsonIsAFormatError)
{
    EXPECT_THROW(readJson("{\"a\":"), FormatError);
    EXPECT_THROW(readJson(""), FormatError);
    EXPECT_THROW(readJson("[1] trailing"), FormatError);
    EXPECT_THROW(readJson("66666666666666660e006884"), FormatError); // a number beyond any double
    EXPECT_THROW(readJson("{\"x\":-1e400}"), FormatError);
}

TEST(JsonReading, NestingIsCappedAndBracketsInsideTextsDoNotCount)
{
    auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (std::size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    EXPECT_NO_THROW(readJson(nested(jsonDepthLimit, "[", "]")));
    EXPECT_THROW(readJson(nested(jsonDepthLimit + 1, "[", "]")), FormatError);
    EXPECT_THROW(readJson(nested(jsonDepthLimit + 1, "{\"a\":", "}")), FormatError);
    // Two million levels in an unused member: refused before parsing, without a deep recursion.
    EXPECT_THROW(readJson("{\"unused\":" + std::string(2'000'000, '[') + "}"), FormatError);
    // Brackets and escaped quotes inside texts are not nesting.
    const Json text = readJson("{\"name\":\"" + std::string(1000, '[') + "\\\"{{{\"}");
    // The text holds 1000 brackets, one unescaped quote and three braces, which makes 1004
    // characters.
    EXPECT_EQ(text["name"].get<std::string>().size(), 1004u);
}
