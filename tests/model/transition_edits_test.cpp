/*
 * Checks the edits that add, find, resize and remove the transition on a cut, and those that set a
 * shot's fades. Each test builds the same three-shot lane, runs edits on it in place and reads the
 * result back from the shots. A cut is addressed by the shot that comes in at it, and that shot
 * holds the transition as a length before and a length after the cut. Times are whole
 * microseconds.
 */
#include "model/transition_edits.h"

#include <gtest/gtest.h>

using namespace reelwick;

namespace {
constexpr std::int64_t s = 1'000'000;
// Must match the rate `cut` gives its timeline, since expected lengths are multiples of it.
constexpr std::int64_t frame = 40'000; // at 25 fps

Shot shot(const MediumRef& m, std::int64_t start, std::int64_t length, std::int64_t source, double speed = 1)
{
    Shot made;
    made.medium = m;
    made.start = start;
    made.length = length;
    made.source = source;
    // The stretch of source the shot uses: 2 s at double speed takes 4 s of it.
    made.span = std::llround(double(length) * speed);
    return made;
}

// One lane of a 10 s medium: a [0, 2 s) from `outSource`, b [2 s, 4 s) from `inSource`; c after a gap.
EditTimeline cut(std::int64_t outSource, std::int64_t inSource, double inSpeed = 1)
{
    auto m = std::make_shared<Medium>();
    m->path = m->name = "clip.mp4";
    m->duration = 10 * s;
    return EditTimeline("Cut", 25, 320, 240,
        { Lane { false, { shot(m, 0, 2 * s, outSource), shot(m, 2 * s, 2 * s, inSource, inSpeed), shot(m, 5 * s, 1 * s, 0) } } });
}
} // namespace

// Before the cut a dissolve needs the incoming shot's source from ahead of its start; after the
// cut it needs the outgoing shot's source from beyond its end.
TEST(TransitionEdits, ADissolveIsCentredInWholeFramesAndTakesWhatOneSideLacksOnTheOther)
{
    struct Case {
        const char* what;
        std::int64_t outSource, inSource;
        double inSpeed;
        std::int64_t length;
        std::optional<std::pair<std::int64_t, std::int64_t>> expected; // before, after
    };
    // 1 s is 25 frames, so centring gives 12 before and 13 after. With `inSource` at 4 frames only
    // 4 fit before, and the other 21 go after. At double speed 8 frames of source cover just 4 of
    // the timeline.
    const Case cases[] {
        { "room both sides: centred", 1 * s, 3 * s, 1, 1 * s, std::pair { 12 * frame, 13 * frame } },
        { "an odd length in frames", 1 * s, 3 * s, 1, 10 * frame, std::pair { 5 * frame, 5 * frame } },
        { "the incoming shot starts at its source's start: all after the cut", 1 * s, 0, 1, 1 * s, std::pair { 0, 25 * frame } },
        { "the outgoing shot ends at its source's end: all before it", 8 * s, 3 * s, 1, 1 * s, std::pair { 25 * frame, 0 } },
        { "little room before: the rest after", 1 * s, 4 * frame, 1, 1 * s, std::pair { 4 * frame, 21 * frame } },
        { "the incoming shot at double speed has half the room before", 1 * s, 8 * frame, 2, 1 * s, std::pair { 4 * frame, 21 * frame } },
        { "no room on either side", 8 * s, 0, 1, 1 * s, std::nullopt },
        { "longer than the shots: held to them", 0, 8 * s - 2 * s, 1, 10 * s, std::pair { 2 * s, 2 * s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditTimeline timeline = cut(c.outSource, c.inSource, c.inSpeed);
        const EditTimeline before = timeline;
        const bool added = addDissolve(timeline, { 0, 1 }, c.length);
        // Stops the test on a mismatch, so the dereferences below are reached only when both a
        // transition and an expectation exist.
        ASSERT_EQ(added, c.expected.has_value());
        if (!added) {
            EXPECT_EQ(timeline.lanes[0].shots, before.lanes[0].shots);
            continue;
        }
        const Transition& made = *timeline.lanes[0].shots[1].transitionIn;
        EXPECT_EQ(made.kind, TransitionKind::dissolve);
        EXPECT_EQ(std::pair(made.before, made.after), *c.expected);
        // The lane keeps its length and its shots their places.
        EXPECT_EQ(timeline.duration(), before.duration());
        EXPECT_EQ(timeline.lanes[0].shots[1].start, 2 * s);
    }
    // A shot after a gap has no cut to take one.
    EditTimeline gap = cut(1 * s, 3 * s);
    EXPECT_FALSE(addDissolve(gap, { 0, 2 }, 1 * s));
}

TEST(TransitionEdits, TheNearestCutOfAShotIsAtTheEndNearerTheTime)
{
    // Time 0 is a's head, where nothing meets it, so the answer is the cut at its tail, named by
    // b.
    EditTimeline timeline = cut(1 * s, 3 * s);
    // a's tail meets b; b meets a at its head and nothing at its tail; c meets nothing.
    EXPECT_EQ(nearestCut(timeline, { 0, 0 }, 0), (ShotPlace { 0, 1 }));
    EXPECT_EQ(nearestCut(timeline, { 0, 1 }, 4 * s), (ShotPlace { 0, 1 }));
    EXPECT_EQ(nearestCut(timeline, { 0, 2 }, 5 * s), std::nullopt);
    // Closes the gap, so b has a cut at both ends and its middle, 3 s, decides between them.
    timeline.lanes[0].shots[2].start = 4 * s;
    EXPECT_EQ(nearestCut(timeline, { 0, 1 }, 2'500'000), (ShotPlace { 0, 1 }));
    EXPECT_EQ(nearestCut(timeline, { 0, 1 }, 3'500'000), (ShotPlace { 0, 2 }));
}

TEST(TransitionEdits, EdgesAndFadesMoveOnWholeFramesWithinWhatTheShotsAllow)
{
    EditTimeline timeline = cut(1 * s, 1 * s);
    ASSERT_TRUE(addDissolve(timeline, { 0, 1 }, 1 * s));
    struct Case {
        const char* what;
        bool after;
        std::int64_t time;
        std::int64_t before, afterLength;
    };
    // The rows run in order on one timeline, each starting from what the last left, at first 12
    // and 13 frames. 1.59 s is 10.25 frames before the cut, giving 10; 0.2 s asks for 1.8 s, but b
    // has only 1 s of source ahead of its start.
    const Case cases[] {
        { "the edge before, out to a frame", false, 1'590'000, 10 * frame, 13 * frame },
        { "the edge after, further in", true, 2'800'000, 10 * frame, 20 * frame },
        { "the edge before, past the incoming shot's source", false, 200'000, 1 * s, 20 * frame },
        { "the edge after, across the cut", true, 1 * s, 1 * s, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moveTransitionEdge(timeline, { 0, 1 }, c.after, c.time);
        ASSERT_TRUE(timeline.lanes[0].shots[1].transitionIn);
        EXPECT_EQ(timeline.lanes[0].shots[1].transitionIn->before, c.before);
        EXPECT_EQ(timeline.lanes[0].shots[1].transitionIn->after, c.afterLength);
    }
    // The part after the cut is already 0, so taking this edge past the cut empties the other part
    // too.
    moveTransitionEdge(timeline, { 0, 1 }, false, 3 * s);
    EXPECT_FALSE(timeline.lanes[0].shots[1].transitionIn) << "nothing left of it";

    Shot& b = timeline.lanes[0].shots[1];
    // 530'000 is 13.25 frames, which becomes 13.
    setFade(timeline, { 0, 1 }, ShotEdge::head, 530'000);
    EXPECT_EQ(b.fadeIn.length, 520'000);
    // Held to b's whole 2 s, although its head was just given a fade.
    setFade(timeline, { 0, 1 }, ShotEdge::tail, 9 * s);
    EXPECT_EQ(b.fadeOut.length, 2 * s);
    setFade(timeline, { 0, 1 }, ShotEdge::tail, -3);
    EXPECT_EQ(b.fadeOut.length, 0);
}
