/*
 * Checks the timeline's own data: what validate accepts, how duration, frames and media lists are
 * worked out, and what split and fitTransitions do to shots. Times are whole microseconds, and a
 * shot's speed is its span of source divided by its length on the lane. split works on one lane's
 * vector and tells by its result whether it cut anything, while fitTransitions changes a whole
 * timeline in place and shortens or drops what the shots cannot hold. Media are shared pointers
 * and are told apart by identity.
 */
#include "core/errors.h"
#include "model/timeline.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace reelwick;

namespace {
MediumRef medium(const std::string& path)
{
    auto m = std::make_shared<Medium>();
    m->path = path;
    m->name = path;
    m->duration = 60'000'000;
    return m;
}

// A span passed as 0 becomes the length, for normal speed. This is why the span 0 case below has
// to set the field on a finished shot.
Shot shot(
    MediumRef m, std::int64_t start, std::int64_t length, std::int64_t source = 0, std::int64_t span = 0)
{
    Shot s;
    s.medium = std::move(m);
    s.start = start;
    s.length = length;
    s.source = source;
    s.span = span ? span : length;
    return s;
}

EditTimeline oneShotTimeline()
{
    return EditTimeline("Cut", 25, 1920, 1080, { Lane { false, { shot(medium("a.mov"), 0, 1'000'000) } } });
}
} // namespace

TEST(Timeline, ValidateAcceptsTheBoundsAndRejectsEverythingOutside)
{
    // Every ordered comparison with NaN is false, so a check that only asked whether a value is
    // too low or too high would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // change alters one thing in a valid timeline, so a refusal can be traced to it. The limits 1
    // and 240 fps are themselves valid. A source point of 3600 s in a 60 s medium passes too, so
    // validate does not hold a shot to its medium's duration.
    struct Case {
        const char* what;
        std::function<void(EditTimeline&)> change;
        bool valid;
    } cases[] = {
        { "unchanged", [](EditTimeline&) {}, true },
        { "fps 1", [](EditTimeline& t) { t.fps = 1; }, true },
        { "fps 240", [](EditTimeline& t) { t.fps = 240; }, true },
        { "fps 0.5", [](EditTimeline& t) { t.fps = 0.5; }, false },
        { "fps 240.5", [](EditTimeline& t) { t.fps = 240.5; }, false },
        { "fps infinite", [inf](EditTimeline& t) { t.fps = inf; }, false },
        { "fps NaN", [nan](EditTimeline& t) { t.fps = nan; }, false },
        { "width 0", [](EditTimeline& t) { t.width = 0; }, false },
        { "height 0", [](EditTimeline& t) { t.height = 0; }, false },
        { "no lanes", [](EditTimeline& t) { t.lanes.clear(); }, false },
        { "empty lanes only",
            [](EditTimeline& t) {
                // Lanes alone are not enough, as a timeline needs at least one shot; an empty lane
                // beside a filled one is fine.
                t.lanes = { Lane { false, {} }, Lane { true, {} } };
            },
            false },
        { "extra empty lane",
            [](EditTimeline& t) {
                t.lanes.push_back(Lane { true, {} });
            },
            true },
        { "length 0", [](EditTimeline& t) { t.lanes[0].shots[0].length = 0; }, false },
        { "span 0", [](EditTimeline& t) { t.lanes[0].shots[0].span = 0; }, false },
        { "negative start", [](EditTimeline& t) { t.lanes[0].shots[0].start = -1; }, false },
        { "negative source", [](EditTimeline& t) { t.lanes[0].shots[0].source = -1; }, false },
        { "negative volume", [](EditTimeline& t) { t.lanes[0].shots[0].volume = -0.1; }, false },
        { "NaN volume", [nan](EditTimeline& t) { t.lanes[0].shots[0].volume = nan; }, false },
        { "infinite volume", [inf](EditTimeline& t) { t.lanes[0].shots[0].volume = inf; }, false },
        { "volume 0", [](EditTimeline& t) { t.lanes[0].shots[0].volume = 0; }, true },
        { "source beyond medium", [](EditTimeline& t) { t.lanes[0].shots[0].source = 3'600'000'000; }, true },
    };
    for (const auto& c : cases) {
        EditTimeline timeline = oneShotTimeline();
        c.change(timeline);
        if (c.valid) {
            EXPECT_NO_THROW(timeline.validate()) << c.what;
        } else {
            try {
                timeline.validate();
                // Reached only when validate did not throw.
                ADD_FAILURE() << c.what << " was accepted";
            } catch (const FormatError& error) {
                // The refusals share one message, compared byte for byte, so a change to the text
                // has to be made here as well.
                EXPECT_STREQ(error.what(), "Некорректный или пустой таймлайн.") << c.what;
            }
        }
    }
}

TEST(Timeline, DurationIsTheLatestEndWhateverTheListOrder)
{
    auto m = medium("a.mov");
    EditTimeline timeline("T", 25, 640, 360,
        { Lane { false, { shot(m, 5'000'000, 4'000'000), shot(m, 0, 2'000'000) } },
            Lane { true, { shot(m, 1'000'000, 1'000'000) } } });
    // The latest end, 5 + 4 = 9 s, belongs to the first shot in its lane's list. Looking only at
    // each lane's last shot would give 2 s.
    EXPECT_EQ(timeline.duration(), 9'000'000);
    EXPECT_EQ(EditTimeline("Empty", 25, 640, 360).duration(), 0);
}

TEST(Timeline, FrameRoundsHalvesAwayFromZero)
{
    EditTimeline timeline = oneShotTimeline();
    EXPECT_EQ(timeline.frame(20'000), 1); // 0.5 frames at 25 fps
    EXPECT_EQ(timeline.frame(0), 0);
    // Negative times are not held to 0: -0.5 frames becomes -1, the mirror of 0.5 becoming 1.
    EXPECT_EQ(timeline.frame(-20'000), -1);
    EXPECT_EQ(timeline.frame(19'999), 0);
    EXPECT_EQ(timeline.frame(1'000'000), 25);
    timeline.fps = 30000.0 / 1001.0;
    // 3600 × 30000 / 1001 is about 107892.1, against 108000 at exactly 30 fps.
    EXPECT_EQ(timeline.frame(3'600'000'000), 107892);
}

TEST(Timeline, MediaAndAllMediaCompareByIdentityInOrderOfFirstUse)
{
    auto a = medium("a.mov");
    auto b = medium("b.mov");
    auto twinOfA = medium("a.mov"); // same fields, different medium
    auto unused = medium("take-1");
    EditTimeline timeline("T", 25, 640, 360,
        { Lane { false, { shot(b, 0, 10), shot(a, 10, 10) } },
            Lane { true, { shot(a, 0, 20), shot(twinOfA, 20, 5) } } });
    timeline.originals.set("take-1", unused);
    timeline.originals.set("b", b);

    // twinOfA has the same fields as a and still gets its own entry, while a, used on both lanes,
    // is listed once.
    EXPECT_EQ(timeline.media(), (std::vector<MediumRef> { b, a, twinOfA }));
    // Originals come after the media used by shots, and b is not repeated because a shot already
    // uses it.
    EXPECT_EQ(timeline.allMedia(), (std::vector<MediumRef> { b, a, twinOfA, unused }));
    EXPECT_EQ(timeline.shots().size(), 4u);
    // Shots are listed lane after lane, not by time, so index 2 is the first shot of the second
    // lane although it starts at 0.
    EXPECT_EQ(timeline.shots()[2]->start, 0);
    EXPECT_EQ(timeline.shots()[2]->medium, a);
}

TEST(Timeline, WarningsAndOriginalsKeepInsertionOrderAndHoldEachKeyOnce)
{
    EditTimeline timeline = oneShotTimeline();
    timeline.warnings.add("second");
    timeline.warnings.add("first");
    // Adding a known text changes nothing, and it keeps its first place.
    timeline.warnings.add("second");
    EXPECT_EQ(timeline.warnings.texts(), (std::vector<std::string> { "second", "first" }));

    auto x = medium("x");
    auto y = medium("y");
    timeline.originals.set("k2", x);
    timeline.originals.set("k1", y);
    // Setting a known key replaces the value but not the position: k2 still comes first and now
    // leads to y.
    timeline.originals.set("k2", y);
    ASSERT_EQ(timeline.originals.size(), 2u);
    EXPECT_EQ(timeline.originals.begin()->first, "k2");
    EXPECT_EQ(*timeline.originals.find("k2"), y);
}

TEST(ShotSplit, DividesLengthAndSpanKeepingTheSpeed)
{
    auto m = medium("a.mov");
    std::vector<Shot> shots { shot(m, 1'000'000, 10'000'000, 500'000, 20'000'000),
        shot(m, 11'000'000, 1'000'000) };
    shots[0].volume = 0.5;
    shots[0].channel = 2;
    // The split point counts from the shot's start. At 4 s of 10 s the source divides at 4 × 20 /
    // 10 = 8 s, so the second half starts at 1 + 4 = 5 s, reads from 0.5 + 8 = 8.5 s and spans 20
    // - 8 = 12 s. Both halves keep twice the speed.
    ASSERT_TRUE(split(shots, 0, 4'000'000));
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].length, 4'000'000);
    EXPECT_EQ(shots[0].span, 8'000'000);
    EXPECT_EQ(shots[1].start, 5'000'000);
    EXPECT_EQ(shots[1].length, 6'000'000);
    EXPECT_EQ(shots[1].source, 8'500'000);
    EXPECT_EQ(shots[1].span, 12'000'000);
    EXPECT_EQ(shots[1].medium, m);
    EXPECT_EQ(shots[1].volume, 0.5);
    EXPECT_EQ(shots[1].channel, 2);
    EXPECT_EQ(shots[2].start, 11'000'000); // the following shot stays after both halves
}

TEST(ShotSplit, RoundsTheSourcePointHalvesAwayAndSurvivesHugeProducts)
{
    auto m = medium("a.mov");
    // 3 × 5 / 10 = 1.5 → 2.
    std::vector<Shot> shots { shot(m, 0, 10, 0, 5) };
    ASSERT_TRUE(split(shots, 0, 3));
    EXPECT_EQ(shots[0].span, 2);
    // The second half takes what the first left, 5 - 2 = 3, so rounding neither loses nor repeats
    // any source.
    EXPECT_EQ(shots[1].span, 3);

    // at × span overflows 64 bits: ten days of footage.
    const std::int64_t days = 864'000'000'000;
    // The product is 432e9 × 1728e9, about 7.5e23, while a signed 64-bit integer ends near 9.2e18.
    std::vector<Shot> long_ { shot(m, 0, days, 0, days * 2) };
    ASSERT_TRUE(split(long_, 0, days / 2));
    EXPECT_EQ(long_[0].span, days);
    EXPECT_EQ(long_[1].span, days);
}

TEST(ShotSplit, LeavesTheLaneUnchangedOutsideTheShotOrOnAnEndOfTheSpan)
{
    auto m = medium("a.mov");
    // A half without length or span would be a shot that validate refuses, so split returns false
    // and leaves the lane alone.
    struct Case {
        std::int64_t length, span, at;
    } cases[] = {
        { 10, 10, 0 }, { 10, 10, -3 }, { 10, 10, 10 }, { 10, 10, 11 }, { 1000, 2, 200 }, // 0.4 rounds to 0
        { 1000, 2, 800 }, // 1.6 rounds to the whole span
    };
    for (const auto& c : cases) {
        std::vector<Shot> shots { shot(m, 0, c.length, 0, c.span) };
        EXPECT_FALSE(split(shots, 0, c.at)) << c.at;
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0].length, c.length);
        EXPECT_EQ(shots[0].span, c.span);
    }
}

TEST(Grades, PresetsAndNeutrality)
{
    // Presets are reached by index here, so their order matters: neutral stands first and black
    // and white fifth.
    EXPECT_TRUE(gradePresets[0].grade.isNeutral());
    EXPECT_STREQ(gradePresets[4].name, "Чёрно-белый");
    EXPECT_EQ(gradePresets[4].grade, (Grade { 0.12, 0.0, -1.0, 0.0 }));
    EXPECT_FALSE(gradePresets[1].grade.isNeutral());
    EXPECT_TRUE(Grade {}.isNeutral());
    EXPECT_TRUE(EditTimeline("T", 25, 1, 1).grade.isNeutral());
}

TEST(ProjectId, HasThirtyTwoLowercaseHexDigitsAndDiffers)
{
    std::string first = projectId();
    // Each of the 200 ids is compared with the first one, which is enough to catch a generator
    // that repeats a constant.
    for (int i = 0; i < 200; ++i) {
        std::string id = projectId();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_NE(id, first);
    }
}

TEST(Transitions, AreHeldToWhatTheirShotsAllow)
{
    auto file = [](std::int64_t duration, MediumKind kind = MediumKind::video) {
        auto m = std::make_shared<Medium>();
        m->name = m->path = "m";
        m->duration = duration;
        m->kind = kind;
        return m;
    };
    // An outgoing shot of 2 s from 0 of a 10 s file, then the incoming one; times in ms.
    struct Case {
        const char* what;
        std::int64_t inSource, inSpan, inStart; // the incoming shot, 2 s long
        std::int64_t outSource, outDuration;
        MediumKind inKind;
        // before is the part ahead of the cut and uses source from before the incoming shot's own
        // start. after is the part past the cut and uses source beyond the outgoing shot's end.
        std::int64_t before, after; // asked
        std::optional<std::pair<std::int64_t, std::int64_t>> kept;
    } cases[] = {
        { "room on both sides", 1000, 2000, 2000, 0, 10000, MediumKind::video, 500, 500, { { 500, 500 } } },
        { "the incoming head holds 1 s", 1000, 2000, 2000, 0, 10000, MediumKind::video, 2000, 500, { { 1000, 500 } } },
        { "no head: all after the cut", 0, 2000, 2000, 0, 10000, MediumKind::video, 500, 500, { { 0, 500 } } },
        { "no tail: all before it", 1000, 2000, 2000, 8000, 10000, MediumKind::video, 500, 500, { { 500, 0 } } },
        { "neither: none", 0, 2000, 2000, 8000, 10000, MediumKind::video, 500, 500, std::nullopt },
        { "at twice the speed a 1 s head is half a second", 1000, 4000, 2000, 0, 10000, MediumKind::video, 900, 0, { { 500, 0 } } },
        { "a still has any head, up to the outgoing shot", 0, 2000, 2000, 0, 10000, MediumKind::still, 5000, 0, { { 2000, 0 } } },
        { "never longer than the incoming shot", 9000, 2000, 2000, 0, 20000, MediumKind::video, 0, 5000, { { 0, 2000 } } },
        { "shots that do not meet have none", 1000, 2000, 2500, 0, 10000, MediumKind::video, 500, 500, std::nullopt },
    };
    // An incoming span of 4000 over 2000 is double speed, so a 1 s head lasts 500 ms. An outgoing
    // source of 8000 plus its span of 2000 uses up a 10000 file and leaves nothing for after. A
    // still is not limited by its source, so the 2 s outgoing shot becomes the limit. When neither
    // side has room the transition is removed, not kept at zero length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto outgoing = file(c.outDuration), incoming = file(20000'000, c.inKind);
        const std::int64_t ms = 1000;
        Shot out { outgoing, 0, 2000 * ms, c.outSource * ms, 2000 * ms };
        Shot in { incoming, c.inStart * ms, 2000 * ms, c.inSource * ms, c.inSpan * ms };
        // The table gives durations in milliseconds. The shot shares its medium with outgoing, so
        // converting through this pointer sets the duration for both; the incoming medium was
        // given microseconds from the start.
        out.medium->duration = c.outDuration * ms;
        in.transitionIn = Transition { TransitionKind::dissolve, c.before * ms, c.after * ms };
        EditTimeline timeline("T", 25, 320, 240, { Lane { false, { out, in } } });
        fitTransitions(timeline);
        const auto& kept = timeline.lanes[0].shots[1].transitionIn;
        // Must come before the comparison below, which dereferences c.kept.
        ASSERT_EQ(kept.has_value(), c.kept.has_value());
        if (kept) EXPECT_EQ(std::make_pair(kept->before / ms, kept->after / ms), *c.kept);
    }
}

TEST(Transitions, NeighboursShareAShotFadesFitItAndASplitKeepsEachEndsOwn)
{
    auto m = std::make_shared<Medium>();
    m->name = m->path = "m";
    m->duration = 100'000'000;
    Shot a { m, 0, 1'000'000, 10'000'000, 1'000'000 }, b { m, 1'000'000, 1'000'000, 20'000'000, 1'000'000 },
        c { m, 2'000'000, 1'000'000, 30'000'000, 1'000'000 };
    // This covers the first 800 ms of b and leaves 1000 - 800 = 200 ms for the transition into c,
    // whose 600 ms is cut to that. With its source at 30 s, c has head enough and is not the
    // limit.
    b.transitionIn = Transition { TransitionKind::dissolve, 0, 800'000 };
    c.transitionIn = Transition { TransitionKind::dissolve, 600'000, 0 };
    c.fadeOut = Fade { 5'000'000, FadeCurve::equalPower };
    EditTimeline timeline("T", 25, 320, 240, { Lane { true, { a, b, c } } });
    fitTransitions(timeline);
    EXPECT_EQ(timeline.lanes[0].shots[2].transitionIn->before, 200'000) << "b's head is its own transition's";
    EXPECT_EQ(timeline.lanes[0].shots[2].fadeOut.length, 1'000'000) << "no longer than the shot";

    // Refers to the vector and not to one shot, because split inserts an element and that can move
    // the others in memory.
    std::vector<Shot>& shots = timeline.lanes[0].shots;
    shots[2].fadeIn = Fade { 300'000 };
    ASSERT_TRUE(split(shots, 2, 500'000));
    // What belongs to the start stays with the first half, and the fade out goes to the second.
    // That fade is still 1 s on a half of 0.5 s, since fades are held to their shot by
    // fitTransitions and not by split.
    EXPECT_TRUE(shots[2].transitionIn && shots[2].fadeIn.length == 300'000 && shots[2].fadeOut.length == 0);
    EXPECT_TRUE(!shots[3].transitionIn && shots[3].fadeIn.length == 0 && shots[3].fadeOut.length == 1'000'000);
}
