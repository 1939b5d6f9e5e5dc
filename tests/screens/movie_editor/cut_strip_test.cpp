// The arithmetic of the editor's controls: clocks, the tools' playhead rule, strip geometry, trimming.
#include "screens/movie_editor/cut_strip.h"
#include "screens/movie_editor/trim_panel.h"

#include "cuts.h"

#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::makeCut;

TEST(CutStrip, ClocksShowTenthsOrMilliseconds)
{
    const struct {
        std::int64_t ms;
        const char* editor;
        const char* trim;
    } cases[] = {
        { 0, "0:00.0", "0:00.000" },
        { 59'999, "0:59.9", "0:59.999" },
        { 60'000, "1:00.0", "1:00.000" },
        { 83'456, "1:23.4", "1:23.456" },
        { 3'600'000, "60:00.0", "60:00.000" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editorClock(c.ms), c.editor);
        EXPECT_EQ(trimClock(c.ms), c.trim);
    }
}

TEST(CutStrip, ToolsApplyOnlyAHundredMillisecondsOfSourceInsideTheCut)
{
    const MovieEdit edit(10'000, { makeCut(1000, 3000), makeCut(5000, 7000, 2.0) });
    EXPECT_FALSE(playheadInCut(edit, 0, 99).inside);
    EXPECT_TRUE(playheadInCut(edit, 0, 100).inside);
    EXPECT_EQ(playheadInCut(edit, 0, 100).sourceTime, 1100);
    EXPECT_TRUE(playheadInCut(edit, 0, 1900).inside);
    EXPECT_FALSE(playheadInCut(edit, 0, 1901).inside);
    // At speed 2 fifty milliseconds of edit time are a hundred of source.
    EXPECT_FALSE(playheadInCut(edit, 1, 2000 + 49).inside);
    EXPECT_TRUE(playheadInCut(edit, 1, 2000 + 50).inside);
    EXPECT_EQ(playheadInCut(edit, 1, 2000 + 50).sourceTime, 5100);
}

TEST(CutStrip, TilesAreAsWideAsTheyPlayWithinTheirLimits)
{
    // A 100 ms cut in a 100 s edit on 1000 px: 12 px per second, so the minimum width and one slot.
    const MovieEdit edit(200'000, { makeCut(0, 100), makeCut(100, 99'999) });
    auto tiles = stripTiles(edit, 1000, 1, 12, 0, 50);
    EXPECT_EQ(tiles[0].width, 48);
    EXPECT_EQ(tiles[0].thumbnails.size(), 1u);
    EXPECT_EQ(tiles[0].thumbnails[0], 0);
    EXPECT_NEAR(tiles[1].width, 99'899 / 1000.0 * 12, 1e-9);
    EXPECT_EQ(tiles[1].playheadX, -1);
    // A very long cut stops at 1800 px and 25 slots.
    tiles = stripTiles(edit, 1000, 8, 0, 1, 0);
    EXPECT_EQ(tiles[1].width, 1800);
    EXPECT_EQ(tiles[1].thumbnails.size(), 25u);
    EXPECT_EQ(tiles[1].thumbnails[0], -1); // no pictures: empty slots

    // Speed 2 halves a tile and the edit.
    const MovieEdit once(10'000, { makeCut(0, 4000), makeCut(4000, 10'000) });
    const MovieEdit faster(10'000, { makeCut(0, 4000, 2.0), makeCut(4000, 10'000) });
    EXPECT_EQ(faster.length(), 8000);
    EXPECT_NEAR(stripTiles(faster, 800, 1, 0, 0, 0)[0].width * 2,
        stripTiles(once, 800, 1, 0, 0, 0)[0].width * 10'000 / 8000.0, 1e-9);
    // A tap finds the edit position under the pointer.
    EXPECT_EQ(tapPosition(once, 1, 0, 480), 4000);
    EXPECT_EQ(tapPosition(once, 1, 480, 480), 9999);
}

TEST(TrimPanel, AFrameIsTheSmallestCutAndFrameStepsSnapToBoundaries)
{
    const struct {
        std::int64_t a, b;
        double fps;
        std::int64_t minimum;
    } minimums[] = { { 0, 1000, 30, 33 }, { 0, 1000, 25, 40 }, { 0, 1000, 240, 4 }, { 0, 20, 25, 20 } };
    for (const auto& c : minimums)
        EXPECT_EQ(TrimRange(*makeCut(c.a, c.b), 10'000, c.fps).minimum, c.minimum) << c.fps;

    std::vector<std::int64_t> previews;
    TrimPanel::Callbacks callbacks { [&](std::int64_t t) { previews.push_back(t); }, nullptr, nullptr };
    auto cut = std::make_shared<Cut>(*makeCut(1000, 2000));
    cut->sourceMin = 500;
    cut->sourceMax = 2500;
    TrimPanel panel(cut, 10'000, 30, {}, callbacks);
    panel.nudge(+1);
    EXPECT_EQ(panel.a(), 1033);
    panel.nudge(-1);
    panel.nudge(-1);
    EXPECT_EQ(panel.a(), 967);
    // The edges stop at the source bounds and one frame apart.
    panel.edge(true, 0);
    EXPECT_EQ(panel.a(), 500);
    panel.edge(true, 5000);
    EXPECT_EQ(panel.a(), 2000 - 33);
    panel.edge(false, 0);
    EXPECT_EQ(panel.b(), 2000); // a + minimum
    panel.edge(false, 9000);
    EXPECT_EQ(panel.b(), 2500);
    // Choosing the end shows the last frame inside the cut.
    previews.clear();
    panel.edge(false, panel.b());
    EXPECT_EQ(previews, std::vector<std::int64_t>({ 2500 - 33 }));
    EXPECT_FALSE(panel.startActive());
    EXPECT_EQ(panel.endText(), "0:02.500");
}

TEST(TrimPanel, StripPicturesAndHandlesStayReachable)
{
    auto cut = makeCut(0, 10'000);
    QStringList whole;
    for (int i = 0; i < 12; ++i)
        whole << QString("whole%1").arg(i);
    TrimPanel panel(cut, 10'000, 25, whole, {});
    EXPECT_EQ(panel.slotPictures().first(), "whole0");
    EXPECT_EQ(panel.slotPictures().last(), "whole11");
    panel.setEdgeThumbnails({ "x", "y" }); // not ten: ignored
    EXPECT_EQ(panel.slotPictures().first(), "whole0");
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << (i == 3 ? QString() : QString("edge%1").arg(i));
    panel.setEdgeThumbnails(ten);
    EXPECT_EQ(panel.slotPictures()[0], "edge0");
    EXPECT_EQ(panel.slotPictures()[3], "whole4"); // a missing one falls back
    TrimPanel bare(cut, 10'000, 25, {}, {});
    EXPECT_EQ(bare.slotPictures(), QStringList(10, QString()));

    // With the edges almost together the touch areas meet at their midpoint.
    panel.edge(true, 5000);
    panel.edge(false, 5040);
    const QVariantMap start = panel.handleArea(true, 440);
    const QVariantMap end = panel.handleArea(false, 440);
    EXPECT_DOUBLE_EQ(start["x"].toDouble() + start["width"].toDouble(), end["x"].toDouble());
    EXPECT_GT(start["width"].toDouble(), 0);
    EXPECT_GT(end["width"].toDouble(), 0);
}
