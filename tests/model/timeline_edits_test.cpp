/*
 * Runs the timeline editing functions on small hand-built timelines, with times in microseconds.
 * trimmedEdge, dropStart, snapTargets and topShotAt work out an answer from a const timeline,
 * while insertShot, moveShot and removeShots alter the one they are given. Shots are addressed by
 * a ShotPlace, a lane index followed by a shot index, so a place can go stale once shots are added
 * or removed. The edit history keeps states recorded before each edit and is handed the present
 * state on undo, which lets redo return to it.
 */
#include "model/edit_history.h"
#include "core/time.h"
#include "model/timeline_edits.h"

#include <gtest/gtest.h>

using namespace reelwick;

namespace {
constexpr std::int64_t s = 1'000'000;
constexpr std::int64_t frame = 40'000; // at 25 fps

MediumRef medium(std::int64_t duration = 10 * s)
{
    auto m = std::make_shared<Medium>();
    m->path = m->name = "clip.mp4";
    m->duration = duration;
    return m;
}

// A span of 0 stands for a span equal to the length, which is normal speed; any other span makes
// the speed span / length.
Shot shot(const MediumRef& m, std::int64_t start, std::int64_t length, std::int64_t source = 0, std::int64_t span = 0)
{
    Shot made;
    made.medium = m;
    made.start = start;
    made.length = length;
    made.source = source;
    made.span = span ? span : length;
    return made;
}

// Video 1: [0, 2 s) from source 1 s, [3 s, 5 s) from source 2 s. Video 2: [1 s, 2 s). Audio 1: [0, 2 s).
EditTimeline sample()
{
    const MediumRef m = medium();
    return EditTimeline("Cut", 25, 320, 240,
        { Lane { false, { shot(m, 0, 2 * s, 1 * s), shot(m, 3 * s, 2 * s, 2 * s) } }, Lane { false, { shot(m, 1 * s, 1 * s) } },
            Lane { true, { shot(m, 0, 2 * s, 1 * s) } } });
}

// Gives start and end pairs in the lane's stored order, so one comparison checks both the placing
// and the sorting of its shots.
std::vector<std::pair<std::int64_t, std::int64_t>> spans(const Lane& lane)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Shot& shot : lane.shots)
        out.emplace_back(shot.start, shot.start + shot.length);
    return out;
}
} // namespace

TEST(Timecode, CountsFramesAtTheRateWithDropFrameAtNtscRates)
{
    struct Case {
        double fps;
        std::int64_t microseconds;
        const char* expected;
    };
    // At 24 fps 999,000 µs is 23.976 frames, which rounds to 24 and shows as a full second.
    // Drop-frame skips numbers, not pictures: at 29.97 two numbers go in each minute except every
    // tenth, so ten minutes hold 18000 - 9 × 2 = 17982 frames, and at 59.94 four go. A semicolon
    // marks these rates; exactly 30 fps counts plainly.
    const Case cases[] = {
        { 25, 0, "00:00:00:00" },
        { 25, 1 * s + 3 * frame, "00:00:01:03" },
        { 25, 3723 * s + 24 * frame, "01:02:03:24" },
        { 24, 999'000, "00:00:01:00" }, // the nearest frame
        { 25, -5 * s, "00:00:00:00" },
        // 29.97: frame 1800 is the first of the second minute, which has no frames 0 and 1.
        { 30000.0 / 1001, std::llround(1799 * 1001.0 / 30 * 1000), "00:00:59;29" },
        { 30000.0 / 1001, std::llround(1800 * 1001.0 / 30 * 1000), "00:01:00;02" },
        // The tenth minute keeps its frames 0 and 1.
        { 30000.0 / 1001, std::llround(17982 * 1001.0 / 30 * 1000), "00:10:00;00" },
        { 60000.0 / 1001, std::llround(3600 * 1001.0 / 60 * 1000), "00:01:00;04" },
        { 30, 60 * s, "00:01:00:00" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(timecode(c.microseconds, c.fps), c.expected) << c.fps << " fps, " << c.microseconds << " µs";
}

TEST(TimelineEdits, AnEdgeGoesWhereItIsDraggedWithinTheShotsLimits)
{
    struct Case {
        const char* what;
        ShotPlace place;
        ShotEdge edge;
        std::int64_t to;
        std::int64_t start, length, source;
    };
    // The first limit reached wins. The second shot of lane 0 starts at 3 s from source 2 s; its
    // head, dragged to 1 s, stops at 2 s where the earlier shot ends, so start and source both go
    // back by 1 s and the length grows to 3 s. Its tail has 10 - 2 = 8 s of medium to use. A tail
    // drag leaves start and source alone.
    const Case cases[] = {
        { "head in by half a second", { 0, 0 }, ShotEdge::head, s / 2, s / 2, 3 * s / 2, 3 * s / 2 },
        { "head held at time 0", { 0, 0 }, ShotEdge::head, -s, 0, 2 * s, 1 * s },
        { "head stops at its source's start", { 1, 0 }, ShotEdge::head, 0, 1 * s, 1 * s, 0 },
        { "head out to the earlier shot's end", { 0, 1 }, ShotEdge::head, 1 * s, 2 * s, 3 * s, 1 * s },
        { "head stops a frame before the tail", { 0, 0 }, ShotEdge::head, 5 * s, 2 * s - frame, frame, 3 * s - frame },
        { "tail out to the next shot", { 0, 0 }, ShotEdge::tail, 4 * s, 0, 3 * s, 1 * s },
        { "tail stops at the medium's end", { 0, 1 }, ShotEdge::tail, 20 * s, 3 * s, 8 * s, 2 * s },
        { "tail keeps one frame", { 0, 1 }, ShotEdge::tail, 0, 3 * s, frame, 2 * s },
    };
    const EditTimeline timeline = sample();
    for (const Case& c : cases) {
        const Shot trimmed = trimmedEdge(timeline, c.place, c.edge, c.to);
        EXPECT_EQ(trimmed.start, c.start) << c.what;
        EXPECT_EQ(trimmed.length, c.length) << c.what;
        EXPECT_EQ(trimmed.source, c.source) << c.what;
        // These shots run at normal speed, so a trim that changed the length without the span
        // would alter the speed.
        EXPECT_EQ(trimmed.span, trimmed.length) << c.what;
    }
}

TEST(TimelineEdits, ATrimKeepsTheSpeedAndTheSourceInsideTheMedium)
{
    // Twice as fast: 4 s of a 5 s medium over 2 s, from source 1 s.
    const MediumRef m = medium(5 * s);
    const EditTimeline timeline("Fast", 25, 320, 240, { Lane { false, { shot(m, 1 * s, 2 * s, 1 * s, 4 * s) } } });
    // Going to 0 would take 2 s of source at this speed, but only 1 s lies before the shot. The
    // head therefore gains half a second, for a length of 2.5 s and a span of 5 s.
    const Shot head = trimmedEdge(timeline, { 0, 0 }, ShotEdge::head, 0);
    EXPECT_EQ(head.start, s / 2); // half a second of timeline is the one second of source before it
    EXPECT_EQ(head.source, 0);
    EXPECT_EQ(head.span, 2 * head.length);
    // Source 1 s plus span 4 s already reaches the end of the 5 s medium, so the tail cannot move.
    const Shot tail = trimmedEdge(timeline, { 0, 0 }, ShotEdge::tail, 10 * s);
    EXPECT_EQ(tail.source + tail.span, 5 * s); // the medium's end
    EXPECT_EQ(tail.length, 2 * s);
}

TEST(TimelineEdits, AStillOrAColourStretchesEitherWayToItsNeighbours)
{
    for (const MediumKind kind : { MediumKind::still, MediumKind::colour }) {
        // A 2 s shot of a still at 4 s, between a shot ending at 1 s and one starting at 9 s.
        const MediumRef still = medium(0);
        // The duration of this medium is 0, so a limit taken from it would leave no room to
        // stretch. For these kinds the neighbours at 1 s and 9 s are what stops an edge.
        still->kind = kind;
        const MediumRef video = medium(20 * s);
        const EditTimeline timeline("Still", 25, 320, 240,
            { Lane { false, { shot(video, 0, 1 * s, 0, 1 * s), shot(still, 4 * s, 2 * s, 0, 2 * s),
                                shot(video, 9 * s, 1 * s, 5 * s, 1 * s) } } });
        const Shot head = trimmedEdge(timeline, { 0, 1 }, ShotEdge::head, 0);
        EXPECT_EQ(head.start, 1 * s) << "out to the earlier shot";
        // The head moved out by 3 s, yet the source point stays at 0 and does not go negative.
        EXPECT_EQ(head.source, 0);
        EXPECT_EQ(head.span, head.length);
        const Shot tail = trimmedEdge(timeline, { 0, 1 }, ShotEdge::tail, 30 * s);
        EXPECT_EQ(tail.length, 5 * s) << "out to the next shot, however long the medium says it is";
        EXPECT_EQ(tail.span, tail.length);
    }
}

TEST(Media, ASequencesFramesAndTheKindAFileNameSays)
{
    // The first %d-style mark takes the number with its zero padding. A doubled percent sign
    // becomes one, and a mark that is not a number, such as %b, stays as written.
    EXPECT_EQ(sequenceFrame("/plates/a.%04d.exr", 42), "/plates/a.0042.exr");
    EXPECT_EQ(sequenceFrame("/plates/a_%d.png", 1001), "/plates/a_1001.png");
    EXPECT_EQ(sequenceFrame("/100%%/f%03d.png", 7), "/100%/f007.png");
    EXPECT_EQ(sequenceFrame("/a%b/f%02d.%d.png", 3), "/a%b/f03.%d.png") << "one number; other marks kept";
    // The last extension decides, in upper or lower case, so plate.0001.exr is a still. A name
    // without an extension counts as video.
    const std::pair<const char*, MediumKind> names[] = { { "logo.PNG", MediumKind::still },
        { "card.jpeg", MediumKind::still }, { "plate.0001.exr", MediumKind::still }, { "vo.wav", MediumKind::sound },
        { "bed.MP3", MediumKind::sound }, { "take.m4a", MediumKind::sound }, { "clip.mov", MediumKind::video },
        { "noextension", MediumKind::video } };
    for (const auto& [name, kind] : names)
        EXPECT_EQ(kindOfFile(name), kind) << name;
}

TEST(TimelineEdits, ANewShotGoesOnTheChosenLaneWithRoomElseTheFirstElseANewLaneOfItsKind)
{
    // Video lanes 0 and 1, a sound lane 2: lane 0 busy from 0 to 4 s, lane 1 from 2 to 3 s.
    const MediumRef m = medium(20 * s);
    // Builds a fresh timeline for each case, since insertShot changes the one it gets and a lane
    // added by one case would spoil the next.
    const auto timeline = [&] {
        return EditTimeline("Insert", 25, 320, 240,
            { Lane { false, { shot(m, 0, 4 * s) } }, Lane { false, { shot(m, 2 * s, 1 * s) } },
                Lane { true, { shot(m, 0, 1 * s) } } });
    };
    struct Case {
        const char* what;
        std::int64_t start, length;
        bool audio;
        std::optional<std::size_t> preferred;
        ShotPlace place;
        std::size_t lanes;
    };
    // A shot may touch its neighbour: 1 s to 2 s fits on lane 1 just before the shot at 2 s, and
    // so gets index 0 there. A chosen lane of the other kind is passed over. With no room left, a
    // picture lane goes in after the last picture lane, at index 2, which pushes the sound lane to
    // 3; a sound lane is added at the end.
    const Case cases[] = {
        { "the chosen lane has room", 5 * s, 1 * s, false, 0, { 0, 1 }, 3 },
        { "the chosen lane is busy: the first with room", 1 * s, 1 * s, false, 0, { 1, 0 }, 3 },
        { "no chosen lane", 3 * s, 1 * s, false, std::nullopt, { 1, 1 }, 3 },
        { "a chosen lane of the other kind", 1 * s, 1 * s, true, 0, { 2, 1 }, 3 },
        { "no room anywhere: a picture lane on top", 1 * s, 2 * s, false, 1, { 2, 0 }, 4 },
        { "no room for a sound: a sound lane at the bottom", 0, 1 * s, true, 2, { 3, 0 }, 4 },
    };
    for (const Case& c : cases) {
        EditTimeline t = timeline();
        const ShotPlace place = insertShot(t, shot(m, c.start, c.length), c.audio, c.preferred);
        EXPECT_EQ(place, c.place) << c.what;
        EXPECT_EQ(t.lanes.size(), c.lanes) << c.what;
        // Ends the test here, because the next line dereferences the shot.
        ASSERT_NE(shotAt(t, place), nullptr) << c.what;
        EXPECT_EQ(shotAt(t, place)->start, c.start) << c.what;
        EXPECT_EQ(t.lanes[place.lane].audio, c.audio) << c.what;
    }
}

TEST(TimelineEdits, SnapTargetsAreThePlayheadAndOtherShotsEdges)
{
    const EditTimeline timeline = sample();
    const std::vector<std::int64_t> targets = snapTargets(timeline, ShotPlace { 1, 0 }, 2500'000);
    // The shot being dragged is left out, so its own start at 1 s is no target; its end at 2 s is
    // listed because other shots end there too. Shared edges appear once, in rising order.
    EXPECT_EQ(targets, (std::vector<std::int64_t> { 0, 2 * s, 2500'000, 3 * s, 5 * s }));
    struct Case {
        std::int64_t time, tolerance;
        std::optional<std::int64_t> expected;
    };
    // 2.8 s is 0.2 s from 3 s and 0.3 s from 2.5 s, so 3 s is chosen. When even the nearest target
    // lies beyond the tolerance there is no result.
    const Case cases[] = { { 2 * s + 100, 200, 2 * s }, { 2 * s + 300, 200, std::nullopt },
        { 2600'000, 200'000, 2500'000 }, { 2800'000, 250'000, 3 * s }, { -100, 200, 0 }, { 9 * s, s, std::nullopt } };
    for (const Case& c : cases)
        EXPECT_EQ(nearestTarget(c.time, targets, c.tolerance), c.expected) << c.time;
}

TEST(TimelineEdits, ADropLandsOnTheNearestFreePlaceOfALaneOfItsKind)
{
    const EditTimeline timeline = sample();
    struct Case {
        const char* what;
        ShotPlace place;
        std::size_t toLane;
        std::int64_t start;
        std::optional<std::int64_t> expected;
    };
    // A shot may be shifted by up to half its length, that distance included. The second shot of
    // lane 0 lasts 2 s and lane 1 is busy from 1 s to 2 s, so its nearest free start is 2 s: that
    // is too far from 0, but just 1 s from 1 s. A shot's old place counts as free, or a small
    // shift along its own lane would collide with itself.
    const Case cases[] = {
        { "into the free stretch after the lane", { 1, 0 }, 0, 6 * s, 6 * s },
        { "into the gap it fits", { 1, 0 }, 0, 2 * s, 2 * s },
        { "overlapping a little: beside the shot", { 1, 0 }, 0, 2200'000, 2 * s },
        { "before time 0: at 0", { 1, 0 }, 1, -s, 0 },
        { "its own old place is free", { 0, 0 }, 0, s / 2, s / 2 },
        { "over a shot, a free place more than half its length away: refused", { 0, 1 }, 1, 0, std::nullopt },
        { "a free place half its length away", { 0, 1 }, 1, 1 * s, 2 * s },
        { "a video shot on an audio lane: refused", { 0, 0 }, 2, 5 * s, std::nullopt },
        { "no such lane: refused", { 0, 0 }, 7, 0, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(dropStart(timeline, c.place, c.toLane, c.start), c.expected) << c.what;
}

TEST(TimelineEdits, AMovedShotKeepsItsLaneInOrderAndRemovalsCanCloseTheirGaps)
{
    EditTimeline timeline = sample();
    // The 1 s shot exactly fills the gap between 2 s and 3 s. Its old lane stays behind empty, so
    // the lane indexes do not shift.
    const ShotPlace moved = moveShot(timeline, { 1, 0 }, 0, 2 * s);
    EXPECT_EQ(moved, (ShotPlace { 0, 1 }));
    EXPECT_TRUE(timeline.lanes[1].shots.empty());
    EXPECT_EQ(spans(timeline.lanes[0]), (std::vector<std::pair<std::int64_t, std::int64_t>> { { 0, 2 * s }, { 2 * s, 3 * s }, { 3 * s, 5 * s } }));

    EditTimeline gaps = timeline;
    removeShots(gaps, { { 0, 1 } }, false);
    EXPECT_EQ(spans(gaps.lanes[0]), (std::vector<std::pair<std::int64_t, std::int64_t>> { { 0, 2 * s }, { 3 * s, 5 * s } }));

    // The first and the middle shot go, each gap closed: what is left starts at 0.
    removeShots(timeline, { { 0, 0 }, { 0, 1 }, { 9, 9 } }, true);
    EXPECT_EQ(spans(timeline.lanes[0]), (std::vector<std::pair<std::int64_t, std::int64_t>> { { 0, 2 * s } }));
    EXPECT_EQ(spans(timeline.lanes[2]), (std::vector<std::pair<std::int64_t, std::int64_t>> { { 0, 2 * s } }));
}

TEST(TimelineEdits, TheTopShotUnderATimeIsOnTheHighestVideoLane)
{
    const EditTimeline timeline = sample();
    // Rows run from the top picture lane downwards with sound below, so lane 1 comes before lane
    // 0.
    EXPECT_EQ(laneRows(timeline), (std::vector<std::size_t> { 1, 0, 2 }));
    EXPECT_EQ(topShotAt(timeline, s + s / 2), (ShotPlace { 1, 0 }));
    EXPECT_EQ(topShotAt(timeline, s / 2), (ShotPlace { 0, 0 }));
    EXPECT_EQ(topShotAt(timeline, 2 * s + s / 2), std::nullopt);
}

TEST(EditHistory, UndoesAndRedoesTheNewestEightySteps)
{
    EditTimeline timeline = sample();
    EditHistory history;
    for (int step = 1; step <= 85; ++step) {
        // The state is recorded before the change, so step n saves volume n - 1 for n above 1. Of
        // 85 saved states the newest 80 remain, those of steps 6 to 85, and undoing them all ends
        // on volume 5.
        history.record(stateOf(timeline));
        timeline.lanes[0].shots[0].volume = step;
    }
    EXPECT_EQ(history.undoDepth(), EditHistory::depth);
    int undone = 0;
    // undo takes the present state so that redo can bring it back, and returns nothing when no
    // step is left, which ends the loop.
    while (std::optional<TimelineState> previous = history.undo(stateOf(timeline))) {
        restoreState(timeline, std::move(*previous));
        ++undone;
    }
    EXPECT_EQ(undone, 80);
    EXPECT_EQ(timeline.lanes[0].shots[0].volume, 5); // the five oldest steps are gone
    ASSERT_TRUE(history.canRedo());
    restoreState(timeline, *history.redo(stateOf(timeline)));
    EXPECT_EQ(timeline.lanes[0].shots[0].volume, 6);
    // A new edit after an undo drops what could be redone.
    history.record(stateOf(timeline));
    EXPECT_FALSE(history.canRedo());
    timeline.validate();
}
