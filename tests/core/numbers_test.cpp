/*
 * Pins how numbers become text, how text becomes numbers, and how a frame rate given as a double
 * turns into an exact fraction. Input that can't be used is expected to give an empty optional,
 * not a zero.
 */
#include "core/numbers.h"
#include "core/time.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace reelwick;

TEST(Numbers, FormatRealShortestWithPointZeroAndTheExponentRule)
{
    // The rows sit on both sides of each switch to an exponent: 1e20 is written out but 1e21 is
    // not, and 1e-6 is written out but 1e-7 is not.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 200.0, "200.0" },
        { 0.5, "0.5" },
        { 0.0, "0.0" },
        { -1.25, "-1.25" },
        { 29.97002997002997, "29.97002997002997" },
        { 1e20, "100000000000000000000.0" },
        { 1e21, "1e+21" },
        { 1.5e21, "1.5e+21" },
        { 1e-6, "0.000001" },
        { 1e-7, "1e-7" },
        { 1.25e-7, "1.25e-7" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 123456.789, "123456.789" },
        { NAN, "NaN" },
        { INFINITY, "Infinity" },
        { -INFINITY, "-Infinity" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatReal(c.value), c.text) << c.value;
}

TEST(Numbers, RoundingAndParsing)
{
    // Halves go away from zero. 9.3e18 is past the largest 64-bit integer, about 9.22e18, so it
    // has no result.
    EXPECT_EQ(roundedInt64(2.5), 3);
    EXPECT_EQ(roundedInt64(-2.5), -3);
    EXPECT_EQ(roundedInt64(9.3e18), std::nullopt);
    EXPECT_EQ(roundedInt64(NAN), std::nullopt);
    EXPECT_EQ(parseDecimalInteger(" 42\n"), 42);
    EXPECT_EQ(parseDecimalInteger("+7"), 7);
    EXPECT_EQ(parseDecimalInteger("-1"), -1);
    for (const char* bad : { "", "4 2", "0x10", "1.0", "99999999999999999999", "++1", "-" })
        EXPECT_EQ(parseDecimalInteger(bad), std::nullopt) << bad;
    EXPECT_EQ(parseDecimalReal(" 12.5 "), 12.5);
    EXPECT_EQ(parseDecimalReal("1e3"), 1000.0);
    EXPECT_EQ(parseDecimalReal("-Infinity"), -INFINITY);
    EXPECT_TRUE(std::isnan(*parseDecimalReal("NaN")));
    // A real too large for a double becomes infinity, while an integer that overflows is refused.
    EXPECT_EQ(parseDecimalReal("1e999"), INFINITY);
    for (const char* bad : { "", "abc", "0x1p3", "1,5", "inf" })
        EXPECT_EQ(parseDecimalReal(bad), std::nullopt) << bad;
}

TEST(Rates, EveryRateIsItsExactFraction)
{
    const struct {
        double fps;
        std::int64_t num, den;
    } cases[] = {
        { 25, 25, 1 },
        { 30000.0 / 1001, 30000, 1001 },
        { 24000.0 / 1001, 24000, 1001 },
        { 60000.0 / 1001, 60000, 1001 },
        { 29.97, 2997, 100 },
        { 12.5, 25, 2 },
        { 33570000.0 / 1119679, 33570000, 1119679 }, // a camera's own, as an automatic profile keeps it
        { 1000.0 / 3, 1000, 3 },
    };
    // 29.97 must stay 2997/100 and not snap to the nearby 30000/1001.
    for (const auto& [fps, num, den] : cases) {
        EXPECT_EQ(rationalRate(fps), std::make_pair(num, den)) << fps;
    }
    // Counted at that rate exactly: 1119.679 s are 33570 frames.
    EXPECT_EQ(framesIn(1'119'679 * 1000, 33570000.0 / 1119679), 33570);
}
