/*
 * Pins MovieEdit and colorMatrix to exact numbers. A MovieEdit is held as a shared pointer to
 * const, so split, move and replace hand back another edit and the tests go on using the old one.
 * A refused split or move comes back empty, while reading bad JSON throws. Text written from an
 * edit must survive being read and written again without a changed byte.
 */
#include "core/errors.h"
#include "model/movie_edit.h"

#include "cuts.h"

#include <functional>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::makeCut;

namespace {
MovieEditRef edit(std::vector<CutRef> cuts, std::int64_t duration = 20000)
{
    return std::make_shared<const MovieEdit>(duration, std::move(cuts));
}
} // namespace

TEST(MovieEdit, PlayedLengthsAndLocate)
{
    // Source length over speed, rounded to nearest with halves up: 1000 / 1.5 = 666.67 gives 667,
    // and 1001 / 2 = 500.5 gives 501.
    EXPECT_EQ(makeCut(0, 1000, 1.5)->playedLength(), 667);
    EXPECT_EQ(makeCut(0, 1001, 2.0)->playedLength(), 501);
    auto e = edit({ makeCut(1000, 5000), makeCut(6000, 9000) });
    EXPECT_EQ(e->length(), 7000);
    EXPECT_EQ(e->startOf(0), 0);
    EXPECT_EQ(e->startOf(1), 4000);
    // The cuts play for 4000 and 3000, so 4000 ends the first and starts the second; the later cut
    // wins. Positions beyond 7000 or below 0 are held to the last cut's end and the first cut's
    // start.
    EXPECT_EQ(e->locate(4000), (std::pair<std::size_t, std::int64_t> { 1, 6000 }));
    EXPECT_EQ(e->locate(7000), (std::pair<std::size_t, std::int64_t> { 1, 9000 }));
    EXPECT_EQ(e->locate(9000), (std::pair<std::size_t, std::int64_t> { 1, 9000 }));
    EXPECT_EQ(e->locate(-5), (std::pair<std::size_t, std::int64_t> { 0, 1000 }));
    EXPECT_EQ(
        edit({ makeCut(0, 3000, 2.0) })->locate(501), (std::pair<std::size_t, std::int64_t> { 0, 1002 }));
}

TEST(MovieEdit, SplitMoveReplaceAndOriginal)
{
    auto e = edit({ makeCut(0, 1000, 1.5, true), makeCut(2000, 3000) });
    auto split = e->split(0, 100);
    ASSERT_TRUE(split.has_value());
    // The split point is in source time: at speed 1.5 a played position of 100 would have landed
    // on 150.
    EXPECT_EQ((*split)->cuts()[0]->b, 100);
    EXPECT_EQ((*split)->cuts()[1]->a, 100);
    EXPECT_EQ((*split)->cuts()[1]->speed, 1.5);
    EXPECT_TRUE((*split)->cuts()[1]->muted);
    // Both halves must keep at least 100 of source: 900 leaves exactly 100, while 99 and 901 would
    // leave one half with 99.
    EXPECT_TRUE(e->split(0, 900).has_value());
    EXPECT_FALSE(e->split(0, 99).has_value());
    EXPECT_FALSE(e->split(0, 901).has_value());

    auto moved = e->move(0, 1);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ((*moved)->cuts()[0], e->cuts()[1]);
    EXPECT_FALSE(e->move(0, 2).has_value());
    EXPECT_FALSE(e->move(0, -1).has_value());

    // An empty list removes the cut and a longer one takes its place, so two cuts become one or
    // three.
    EXPECT_EQ(e->replace(0, {})->cuts().size(), 1u);
    auto two = e->replace(1, { makeCut(1, 2), makeCut(3, 4) });
    ASSERT_EQ(two->cuts().size(), 3u);
    EXPECT_EQ(two->cuts()[2]->a, 3);
    EXPECT_EQ(e->cuts().size(), 2u); // the old edit stays as it was

    EXPECT_TRUE(MovieEdit::original(5000)->isOriginal());
    // One cut over the whole source is not enough to be original: muting, another speed or a grade
    // off neutral by 0.01 each rule it out.
    EXPECT_FALSE(edit({ makeCut(0, 5000, 1, true) }, 5000)->isOriginal());
    EXPECT_FALSE(edit({ makeCut(0, 5000, 2.0) }, 5000)->isOriginal());
    EXPECT_FALSE(MovieEdit::original(5000)->withGrade(Grade { 0, 0, 0, 0.01 })->isOriginal());
}

TEST(MovieEdit, JsonRoundTripAndRefusals)
{
    auto trimmed = makeCut(100, 900, 2.0);
    auto bounded = std::make_shared<Cut>(*trimmed);
    bounded->sourceMin = 50;
    bounded->sourceMax = 950;
    auto e = std::make_shared<const MovieEdit>(
        1000, std::vector<CutRef> { trimmed, bounded }, Grade { 0.2, 0.1, -1, 1 });
    const std::string text = writeJson(e->json());
    // The colour array has the first two grade numbers swapped: 0.2, 0.1 is written as 0.1, 0.2.
    // Source limits appear only on the cut that has them.
    EXPECT_EQ(text,
        R"({"duration":1000,"clips":[{"a":100,"b":900,"speed":2.0,"muted":false},)"
        R"({"a":100,"b":900,"speed":2.0,"muted":false,"sourceMin":50,"sourceMax":950}],"color":[0.1,0.2,-1.0,1.0]})");
    EXPECT_EQ(writeJson(MovieEdit::read(readJson(text))->json()), text);
    EXPECT_EQ(
        MovieEdit::read(
            readJson(
                R"({"duration":10,"clips":[{"a":0,"b":10,"speed":2,"muted":false}],"color":[-1,1,0,0]})"))
            ->cuts()[0]
            ->speed,
        2.0);

    // typeError marks values of the wrong JSON type; the other cases break a rule on values. The
    // text duration case has no clips either, so it also fixes that the type error comes first.
    // Times must be integers, hence 0.0 is refused, though a speed may be written as 1.
    struct Case {
        const char* what;
        const char* json;
        bool typeError;
    } cases[] = {
        { "duration 0", R"({"duration":0,"clips":[{"a":0,"b":1,"speed":1,"muted":false}],"color":[0,0,0,0]})",
            false },
        { "no clips", R"({"duration":10,"clips":[],"color":[0,0,0,0]})", false },
        { "b = a", R"({"duration":10,"clips":[{"a":5,"b":5,"speed":1,"muted":false}],"color":[0,0,0,0]})",
            false },
        { "b beyond", R"({"duration":10,"clips":[{"a":5,"b":11,"speed":1,"muted":false}],"color":[0,0,0,0]})",
            false },
        { "speed 1.25",
            R"({"duration":10,"clips":[{"a":0,"b":10,"speed":1.25,"muted":false}],"color":[0,0,0,0]})",
            false },
        { "three colours",
            R"({"duration":10,"clips":[{"a":0,"b":10,"speed":1,"muted":false}],"color":[0,0,0]})", false },
        { "colour 1.5",
            R"({"duration":10,"clips":[{"a":0,"b":10,"speed":1,"muted":false}],"color":[0,1.5,0,0]})",
            false },
        { "colour -1.01",
            R"({"duration":10,"clips":[{"a":0,"b":10,"speed":1,"muted":false}],"color":[0,0,-1.01,0]})",
            false },
        { "sourceMax beyond",
            R"({"duration":10,"clips":[{"a":0,"b":10,"speed":1,"muted":false,"sourceMax":11}],"color":[0,0,0,0]})",
            false },
        { "sourceMin after a",
            R"({"duration":10,"clips":[{"a":2,"b":10,"speed":1,"muted":false,"sourceMin":3}],"color":[0,0,0,0]})",
            false },
        { "duration beyond any source",
            R"({"duration":4000000000000000000,"clips":[{"a":0,"b":10,"speed":1,"muted":false}],"color":[0,0,0,0]})",
            false },
        // Each cut is fine, but their played lengths add up beyond the 64-bit range.
        { "played lengths overflowing",
            R"({"duration":9000000000000,"clips":[{"a":0,"b":9000000000000,"speed":0.5,"muted":false},)"
            R"({"a":0,"b":9000000000000,"speed":0.5,"muted":false}],"color":[0,0,0,0]})",
            false },
        { "text duration", R"({"duration":"10","clips":[],"color":[0,0,0,0]})", true },
        { "real a", R"({"duration":10,"clips":[{"a":0.0,"b":10,"speed":1,"muted":false}],"color":[0,0,0,0]})",
            true },
        { "muted text",
            R"({"duration":10,"clips":[{"a":0,"b":10,"speed":1,"muted":"no"}],"color":[0,0,0,0]})", true },
    };
    for (const auto& c : cases) {
        if (c.typeError)
            EXPECT_THROW(MovieEdit::read(readJson(c.json)), TypeError) << c.what;
        else
            EXPECT_THROW(MovieEdit::read(readJson(c.json)), FormatError) << c.what;
    }
}

TEST(ColorMatrix, IdentityForNeutralAndTheBlackAndWhitePreset)
{
    EXPECT_EQ(colorMatrix(Grade {}), identityMatrix);
    ColorMatrix bw = colorMatrix(Grade { 0.12, 0, -1, 0 });
    // Equal rows make the result grey. Each weight is a Rec. 709 luma weight times 1.078, as in
    // 0.2126 × 1.078 = 0.2291828. The offset 127.5 × (1 - 1.078) = -9.945 keeps the middle value
    // 127.5 in place.
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(bw[std::size_t(row * 5 + 0)], 0.2291828, 1e-9);
        EXPECT_NEAR(bw[std::size_t(row * 5 + 1)], 0.7709856, 1e-9);
        EXPECT_NEAR(bw[std::size_t(row * 5 + 2)], 0.0778316, 1e-9);
        EXPECT_EQ(bw[std::size_t(row * 5 + 3)], 0);
        EXPECT_NEAR(bw[std::size_t(row * 5 + 4)], -9.945, 1e-9);
    }
    ColorMatrix warm = colorMatrix(Grade { 0, 0, 0, 1 });
    // Rows hold five numbers with the offset last, so 4, 9 and 14 are the red, green and blue
    // offsets. A fourth grade number of 1 shifts red and blue by a tenth of 255 in opposite
    // directions.
    EXPECT_NEAR(warm[4], 25.5, 1e-9);
    EXPECT_EQ(warm[9], 0);
    EXPECT_NEAR(warm[14], -25.5, 1e-9);
    EXPECT_EQ((std::array<double, 5> { warm[15], warm[16], warm[17], warm[18], warm[19] }),
        (std::array<double, 5> { 0, 0, 0, 1, 0 }));
}
