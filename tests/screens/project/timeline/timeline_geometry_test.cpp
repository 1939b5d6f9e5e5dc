#include "screens/project/timeline/timeline_geometry.h"
#include "screens/project/timeline/timeline_previews.h"

#include <gtest/gtest.h>

using namespace reelwick;

namespace {
constexpr std::int64_t s = 1'000'000;

EditTimeline threeLanes()
{
    auto m = std::make_shared<Medium>();
    m->name = m->path = "clip.mp4";
    m->duration = 60 * s;
    auto shot = [&](std::int64_t start, std::int64_t length) {
        Shot made;
        made.medium = m;
        made.start = start;
        made.length = length;
        made.span = length;
        return made;
    };
    return EditTimeline("Cut", 25, 320, 240,
        { Lane { false, { shot(0, 2 * s), shot(2 * s, 2 * s) } }, Lane { false, { shot(1 * s, 1 * s) } },
            Lane { true, { shot(0, 4 * s) } } });
}
} // namespace

TEST(TimelineGeometry, TimeAndXConvertBothWaysAtEveryZoom)
{
    TimelineGeometry geometry;
    geometry.setWidth(1132); // 1,000 pixels of lanes after the 132-pixel header
    for (const double zoom : { 0.25, 1.0, 3.0, 40.0 }) {
        geometry.zoomAround(zoom / geometry.pixelsPerSecond() * 100, 132, 25); // back to 100 px/s × zoom
        for (const std::int64_t time : { std::int64_t(0), std::int64_t(40000 * 7), 12 * s, 3600 * s }) {
            EXPECT_NEAR(geometry.time(geometry.x(time)), time, 1'000'000 / geometry.pixelsPerSecond()) << zoom;
            EXPECT_DOUBLE_EQ(geometry.x(time) - geometry.x(0), double(time) / s * geometry.pixelsPerSecond());
        }
    }
    // Fitting shows the whole cut from 0, with a little room after it.
    geometry.fit(10 * s, 25);
    EXPECT_EQ(geometry.left(), 0);
    EXPECT_NEAR(geometry.x(10 * s), 1132 - 24, 0.5);
}

TEST(TimelineGeometry, ZoomKeepsTheTimeUnderThePointerAndStaysInItsBounds)
{
    TimelineGeometry geometry;
    geometry.setWidth(1132);
    geometry.fit(60 * s, 25);
    const double pointer = 700;
    const std::int64_t under = geometry.time(pointer);
    geometry.zoomAround(4, pointer, 25);
    EXPECT_NEAR(geometry.time(pointer), under, 2);
    geometry.zoomAround(1e9, pointer, 25);
    EXPECT_DOUBLE_EQ(geometry.pixelsPerSecond(), 60.0 * 25); // a frame 60 pixels wide
    geometry.zoomAround(1e-12, pointer, 25);
    EXPECT_NEAR(double(geometry.visibleSpan()), 3600.0 * s, 1000); // an hour across
    EXPECT_GE(geometry.left(), 0);

    // Scrolling stays within the cut and half a view past its end.
    geometry.fit(60 * s, 25);
    geometry.zoomAround(10, 132, 25);
    geometry.scrollBy(-500, 60 * s);
    EXPECT_EQ(geometry.left(), 0);
    geometry.scrollBy(1e9, 60 * s);
    EXPECT_EQ(geometry.left(), 60 * s - geometry.visibleSpan() / 2);
    geometry.reveal(5 * s, 60 * s);
    EXPECT_LT(geometry.x(5 * s), 132 + 30);
}

TEST(TimelineGeometry, APointFindsItsLaneItsShotAndTheEdgeOrBodyUnderIt)
{
    const EditTimeline timeline = threeLanes();
    TimelineGeometry geometry;
    geometry.setWidth(1132);
    geometry.zoomAround(1, 132, 25); // 100 px/s from time 0
    const TimelineLayout& l = geometry.layout();
    const double video2 = l.ruler + l.laneHeight / 2; // the top row
    const double video1 = video2 + l.laneHeight;
    const double audio = video1 + l.laneHeight;
    struct Case {
        double x, y;
        std::optional<TimelineHit> expected;
    };
    const Case cases[] = {
        { 132 + 150, video2, TimelineHit { { 1, 0 }, ShotPart::body } },
        { 132 + 101, video2, TimelineHit { { 1, 0 }, ShotPart::head } },
        { 132 + 203, video2, TimelineHit { { 1, 0 }, ShotPart::tail } },
        { 132 + 50, video2, std::nullopt }, // a gap
        { 132 + 50, video1, TimelineHit { { 0, 0 }, ShotPart::body } },
        { 132 + 197, video1, TimelineHit { { 0, 0 }, ShotPart::tail } }, // where two shots meet: the nearer edge
        { 132 + 202, video1, TimelineHit { { 0, 1 }, ShotPart::head } },
        { 132 + 300, audio, TimelineHit { { 2, 0 }, ShotPart::body } },
        { 100, video1, std::nullopt }, // the header
        { 132 + 50, 10, std::nullopt }, // the ruler
        { 132 + 50, audio + l.laneHeight, std::nullopt }, // below the lanes
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry.hit(timeline, c.x, c.y), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(geometry.laneAt(timeline, audio), 2u);
    EXPECT_EQ(geometry.rowOfLane(timeline, 1), 0u);
}

// Fade handles sit at a shot's top corners (at the fade's length in), a dissolve's edges in the lower
// half of its lane; elsewhere the shot's body and edges are as before.
TEST(TimelineGeometry, FadeHandlesAndDissolveEdgesComeBeforeTheShotUnderThem)
{
    EditTimeline timeline = threeLanes();
    Shot& second = timeline.lanes[0].shots[1]; // [2 s, 4 s) on Video 1
    second.transitionIn = Transition { TransitionKind::dissolve, 500'000, 500'000 };
    second.fadeOut = Fade { 1 * s };
    TimelineGeometry geometry;
    geometry.setWidth(1132);
    geometry.zoomAround(1, 132, 25); // 100 px/s from time 0
    const TimelineLayout& l = geometry.layout();
    const double top = l.ruler + l.laneHeight + 3; // Video 1's boxes
    const double handles = top + 4, upper = top + 20, lower = top + l.laneHeight - 12;
    struct Case {
        double x, y;
        TimelineHit expected;
    };
    const Case cases[] = {
        { 132 + 2, handles, { { 0, 0 }, ShotPart::fadeIn } }, // no fade yet: at the corner
        { 132 + 303, handles, { { 0, 1 }, ShotPart::fadeOut } }, // a second in from the end
        { 132 + 260, handles, { { 0, 1 }, ShotPart::body } },
        { 132 + 152, lower, { { 0, 1 }, ShotPart::transitionStart } },
        { 132 + 248, lower, { { 0, 1 }, ShotPart::transitionEnd } },
        { 132 + 152, upper, { { 0, 0 }, ShotPart::body } },
        { 132 + 202, lower, { { 0, 1 }, ShotPart::head } }, // the cut itself still trims
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry.hit(timeline, c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(TimelineGeometry, RulerLabelsFallOnRoundStepsFarEnoughApart)
{
    TimelineGeometry geometry;
    geometry.setWidth(1132);
    struct Case {
        double pixelsPerSecond;
        std::int64_t step;
    };
    // Labels at least 100 pixels apart: frames that divide a second when a frame is wide (at 25 fps
    // five, not two), then seconds, then minutes.
    const Case cases[] = { { 1500, 200'000 }, { 100, 1 * s }, { 30, 5 * s }, { 1, 120 * s } };
    for (const Case& c : cases) {
        geometry.zoomAround(c.pixelsPerSecond / geometry.pixelsPerSecond(), 132, 25);
        std::vector<std::int64_t> labelled;
        for (const RulerTick& tick : geometry.ticks(25, 100))
            if (tick.labelled) labelled.push_back(tick.time);
        ASSERT_GE(labelled.size(), 2u) << c.pixelsPerSecond;
        EXPECT_EQ(labelled[1] - labelled[0], c.step) << c.pixelsPerSecond;
        EXPECT_EQ(labelled[0] % c.step, 0) << c.pixelsPerSecond;
    }
}

TEST(TimelinePreviews, PeaksAreTheLoudestSampleOfEachStretch)
{
    const std::vector<std::int16_t> samples { 0, 100, -32767, 5, 16384, -3, 7, 0, 1 };
    const QByteArray bytes(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
    // Stretches of four samples; the last is shorter.
    EXPECT_EQ(soundPeaks(bytes, 4), (std::vector<std::uint8_t> { 255, 127, 0 }));
    EXPECT_TRUE(soundPeaks(QByteArray(), 4).empty());
}
