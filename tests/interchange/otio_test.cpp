/*
 * Checks the exchange of timelines as OpenTimelineIO JSON, both as text through readOtio and
 * writeOtio and as loose .otio files or .otioz bundles through writePackage and readPackage. Small
 * builders nest into each other, from times and ranges up to clips, tracks and a whole timeline
 * text, so a test states just what is unusual about its input. OTIO counts in frames at a rate
 * while shots hold whole microseconds, so most expectations go through one conversion that rounds
 * to the nearest microsecond. The package tests use real files in a temporary folder, because
 * finding the media again is part of what they check.
 */
#include "core/errors.h"
#include "core/json.h"
#include "interchange/otio.h"
#include "interchange/package.h"

#include "temp_folder.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>
#include <zip.h>

using namespace reelwick;
using reelwick::testing::TempFolder;

namespace {

Json time(double value, double rate)
{
    return { { "OTIO_SCHEMA", "RationalTime.1" }, { "rate", rate }, { "value", value } };
}

Json range(double start, double duration, double rate)
{
    return { { "OTIO_SCHEMA", "TimeRange.1" }, { "start_time", time(start, rate) },
        { "duration", time(duration, rate) } };
}

// The available range defaults to null, which leaves the extent of the medium unknown. Tests that
// need a duration or a start timecode set it afterwards.
Json external(const std::string& url, Json available = nullptr)
{
    return { { "OTIO_SCHEMA", "ExternalReference.1" }, { "target_url", url }, { "available_range", available } };
}

// A Clip.2 of `duration` frames from `start` at 24 fps.
Json clip(const std::string& url, double start, double duration, Json extra = Json::object())
{
    Json made { { "OTIO_SCHEMA", "Clip.2" }, { "name", "clip" }, { "source_range", range(start, duration, 24) },
        { "media_references", { { "DEFAULT_MEDIA", external(url) } } },
        { "active_media_reference_key", "DEFAULT_MEDIA" } };
    // An extra key replaces the whole value and is not merged into it: passing source_range with
    // just a duration removes the start time as well.
    for (auto& [key, value] : extra.items())
        made[key] = value;
    return made;
}

Json gap(double frames)
{
    return { { "OTIO_SCHEMA", "Gap.1" }, { "source_range", range(0, frames, 24) } };
}

// A dissolve of six frames on either side of the cut. It takes up no time in the track, so the
// clips around it stay where they would be without it.
Json transition()
{
    return { { "OTIO_SCHEMA", "Transition.1" }, { "transition_type", "SMPTE_Dissolve" },
        { "in_offset", time(6, 24) }, { "out_offset", time(6, 24) } };
}

Json track(const char* kind, Json children, Json extra = Json::object())
{
    Json made { { "OTIO_SCHEMA", "Track.1" }, { "kind", kind }, { "children", std::move(children) } };
    for (auto& [key, value] : extra.items())
        made[key] = value;
    return made;
}

// The global start of 86400 frames at 24 fps is 3600 seconds, the timecode 01:00:00:00. It does
// not move the shots, whose times still count from zero.
std::string timelineOf(Json tracks)
{
    return writeJson({ { "OTIO_SCHEMA", "Timeline.1" }, { "name", "Cut" },
        { "global_start_time", time(86400, 24) },
        { "tracks", { { "OTIO_SCHEMA", "Stack.1" }, { "children", std::move(tracks) } } } });
}

// Rounds to the nearest microsecond: 6 frames at 24 fps are exactly 250'000, while one frame is
// 41'666.67 and becomes 41'667.
std::int64_t us(double frames, double rate = 24)
{
    return std::llround(frames * 1e6 / rate);
}

// Returns a word instead of failing when the text is read, so an input accepted by mistake shows
// up as a difference between two strings.
std::string formatMessage(const std::string& text)
{
    try {
        readOtio(text);
    } catch (const FormatError& error) {
        return error.what();
    }
    return "accepted";
}

} // namespace

// Packs the odd cases into one track, so each expected start also proves that everything before it
// kept its time, whether it was carried or left out.
TEST(OtioReader, TracksClipsGapsAndWhatCannotBeCarried)
{
    const Json warp { { "OTIO_SCHEMA", "LinearTimeWarp.1" }, { "time_scalar", 2.0 } };
    const Json freeze { { "OTIO_SCHEMA", "FreezeFrame.1" }, { "time_scalar", 0.0 } };
    const Json reverse { { "OTIO_SCHEMA", "LinearTimeWarp.1" }, { "time_scalar", -1.0 } };
    const Json blur { { "OTIO_SCHEMA", "Effect.1" }, { "effect_name", "Blur" } };
    // Media that start at 01:00:00:00: the clip's range is in that space.
    Json timecoded = clip("file:///media/A%20roll.mov", 86400 + 48, 24);
    // The clip starts at frame 86448 and its medium at 86400, so the shot's source has to be the
    // difference, 48 frames or two seconds. Without this subtraction it would point an hour past
    // the start of the file.
    timecoded["media_references"]["DEFAULT_MEDIA"]["available_range"] = range(86400, 2400, 24);
    // The older clip form has a single media_reference in place of the keyed map, and no active
    // key.
    Json older { { "OTIO_SCHEMA", "Clip.1" }, { "source_range", range(0, 12, 24) },
        { "media_reference", external("b.mov") } };
    Json missing = clip("", 0, 12, { { "name", "Lost take" } });
    missing["media_references"]["DEFAULT_MEDIA"] = { { "OTIO_SCHEMA", "MissingReference.1" } };
    // Two references with the active key on the second: the reader has to follow the key and not
    // fall back to the default one.
    Json alternative = clip("proxy.mov", 0, 12, { { "active_media_reference_key", "high" } });
    alternative["media_references"]["high"] = external("full.mov");
    Json nested { { "OTIO_SCHEMA", "Stack.1" },
        { "children", Json::array({ track("Video", Json::array({ clip("c.mov", 0, 12) })) }) } };
    // The same stack, now cut to 6 of its 12 frames. Because of this trim it is no longer treated
    // as its plain track but is left out, and 6 frames pass in its place.
    Json trimmedNest = nested;
    trimmedNest["source_range"] = range(0, 6, 24);
    Json image = clip("", 0, 12);
    image["media_references"]["DEFAULT_MEDIA"] = { { "OTIO_SCHEMA", "ImageSequenceReference.1" } };

    // In frames, the first track runs: gap 0 to 24, timecoded to 48, warped b.mov to 72, older to
    // 84, missing to 96, alternative to 108, nested to 120, trimmed to 126, image to 138, freeze
    // to 150, reverse to 162, and the disabled clip to 174. The table of expected shots below
    // follows from these sums, so inserting a child shifts all the entries after it.
    const std::string text = timelineOf(Json::array({
        track("Video",
            Json::array({ gap(24), timecoded, transition(), clip("b.mov", 0, 24, { { "effects", { warp } } }),
                older, missing, alternative, nested, trimmedNest, image,
                clip("d.mov", 0, 12, { { "effects", { freeze } } }),
                clip("d.mov", 0, 12, { { "effects", { reverse, blur } } }),
                clip("d.mov", 0, 12, { { "enabled", false } }) })),
        track("Audio",
            Json::array({ clip("a.wav", 0, 24,
                              { { "metadata", { { "reelwick", { { "volume", 0.5 }, { "channel", 2 } } } } } }),
                clip("a.wav", 24, 24, { { "enabled", false } }) }),
            { { "enabled", false } }),
        track("Data", Json::array({ clip("x.json", 0, 24) })),
    }));
    const std::vector<EditTimeline> read = readOtio(text);
    ASSERT_EQ(read.size(), 1u);
    const EditTimeline& timeline = read.front();
    EXPECT_EQ(timeline.name, "Cut");
    EXPECT_EQ(timeline.fps, 24);
    // The track of kind Data becomes no lane, which leaves the picture and the sound track.
    ASSERT_EQ(timeline.lanes.size(), 2u);

    struct Expected {
        const char* path;
        double start, length, source, span; // frames at 24 fps
    };
    const Expected video[] = {
        { "file:///media/A%20roll.mov", 24, 24, 48, 24 }, // after the gap; the transition takes no time
        { "b.mov", 48, 24, 0, 48 }, // twice as fast
        { "b.mov", 72, 12, 0, 12 }, // Clip.1 shares the medium
        { "Lost take", 84, 12, 0, 12 }, // a medium to locate
        { "full.mov", 96, 12, 0, 12 }, // the active reference
        { "c.mov", 108, 12, 0, 12 }, // a plain nested stack is its track
        // the trimmed nest (6 frames) and the image sequence (12) are left out, their time kept
        { "d.mov", 138, 12, 0, 12 }, // a freeze frame is dropped, the clip kept
        { "d.mov", 150, 12, 0, 12 }, // a backwards warp is refused, the clip kept
        // the disabled picture is left out
    };
    const Lane& pictures = timeline.lanes[0];
    // Has to stop the test on failure, since the loop below indexes the shots by the size of the
    // table.
    ASSERT_EQ(pictures.shots.size(), std::size(video));
    for (std::size_t i = 0; i < std::size(video); ++i) {
        const Shot& shot = pictures.shots[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(shot.medium->path, video[i].path);
        EXPECT_EQ(shot.start, us(video[i].start));
        // The length is the difference of two rounded ends, not a rounded duration, so that a shot
        // ends exactly where the next one starts.
        EXPECT_EQ(shot.length, us(video[i].start + video[i].length) - us(video[i].start));
        EXPECT_EQ(shot.source, us(video[i].source));
        EXPECT_EQ(shot.span, us(video[i].span));
    }
    // The path keeps the URL as it was written, while the name is its last part with the percent
    // codes decoded.
    EXPECT_EQ(pictures.shots[0].medium->name, "A roll.mov");
    EXPECT_EQ(pictures.shots[0].medium->duration, us(2400));
    EXPECT_FALSE(pictures.shots[3].medium->file);
    // Both clips name b.mov, one through the keyed map and one through the older form, and still
    // have to share one medium object.
    EXPECT_EQ(pictures.shots[1].medium, pictures.shots[2].medium);

    const Lane& sound = timeline.lanes[1];
    EXPECT_TRUE(sound.audio);
    // A disabled track is kept with its shots and marked as off, unlike a disabled picture clip,
    // which is dropped.
    EXPECT_FALSE(sound.enabled);
    ASSERT_EQ(sound.shots.size(), 2u);
    EXPECT_EQ(sound.shots[0].volume, 0.5);
    EXPECT_EQ(sound.shots[0].channel, 2);
    EXPECT_EQ(sound.shots[1].volume, 0); // a disabled sound is a muted one
    EXPECT_EQ(sound.shots[1].start, us(24));

    const auto& warnings = timeline.warnings.texts();
    // What was dropped or changed above must be reported to the user, so both warnings have to be
    // present; others may stand beside them.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), checkEffectsWarning), warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), checkSpeedWarning), warnings.end());
}

TEST(OtioReader, RatesAreExactAndNonFiniteNumbersReadAsNothing)
{
    const double ntsc = 30000.0 / 1001.0;
    Json first = clip("a.mov", 0, 1001);
    first["source_range"] = range(0, 1001, ntsc);
    Json second = clip("a.mov", 0, 1);
    second["source_range"] = range(1001, 1, ntsc);
    // A placeholder that is swapped for a bare NaN once the text is made, since JSON has no such
    // number and the text could not be built with it directly.
    second["metadata"] = { { "note", "x" } };
    std::string text = writeJson({ { "OTIO_SCHEMA", "Timeline.1" }, { "global_start_time", nullptr },
        { "metadata", { { "ratio", "NaN" } } },
        { "tracks",
            { { "OTIO_SCHEMA", "Stack.1" }, { "children", Json::array({ track("Video", { first, second }) }) } } } });
    // As OpenTimelineIO writes them: bare NaN and Infinity, also inside a warp; a "NaN" text stays.
    text.replace(text.find("\"x\""), 3, "NaN");
    // The search includes the quotes, so it skips the bare NaN put in by the line before and finds
    // the quoted ratio. Replacing all five characters leaves -Infinity without quotes.
    text.replace(text.find("\"NaN\""), 5, "-Infinity");
    const EditTimeline timeline = readOtio(text).front();
    // The global start time is null here, so the rate has to come from the clips.
    EXPECT_DOUBLE_EQ(timeline.fps, ntsc);
    const auto& shots = timeline.lanes[0].shots;
    EXPECT_EQ(shots[0].length, 33'400'033); // 1001 frames at 30000/1001
    EXPECT_EQ(shots[1].start, 33'400'033);
    // 1002 frames at this rate end at 33'433'400, and the shot starts at the rounded end of the
    // first one. The difference, 33'367, is its length, and no microsecond is lost or doubled at
    // the cut.
    EXPECT_EQ(shots[1].length, 33'433'400 - 33'400'033);
    EXPECT_EQ(shots[1].source, 33'400'033);
}

TEST(OtioReader, RefusesWhatIsNotAUsableTimeline)
{
    const std::string notOtio = notOtioMessage;
    const std::string invalid = invalidTimelineMessage;
    // Three hundred open brackets that are not closed again. Deep nesting has to end in the
    // ordinary message like any other text that is not OTIO.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "[";
    // The first message is for text that is no OTIO timeline, the second for a timeline that
    // cannot be used, such as one with no clips. The gap of 4e15 frames at 24 fps would be about
    // 1.7e20 microseconds, while 64 bits hold some 9.2e18, so the reader has to check before it
    // converts to whole numbers.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        { "<xmeml/>", notOtio },
        { "{\"tracks\": []}", notOtio },
        { "{\"OTIO_SCHEMA\": \"Clip.2\"}", notOtio },
        { deep, notOtio },
        { timelineOf(Json::array()), invalid },
        { timelineOf(Json::array({ track("Video", Json::array({ gap(24) })) })), invalid },
        // Times beyond any timeline, and a huge gap before a clip.
        { timelineOf(Json::array({ track("Video", Json::array({ clip("a.mov", 0, 1e300) })) })), invalid },
        { timelineOf(Json::array({ track("Video", Json::array({ gap(4e15), clip("a.mov", 0, 24) })) })),
            invalid },
        { timelineOf(Json::array({ track("Video", Json::array({ clip("a.mov", -48, 24) })) })), invalid },
        // Values of the wrong kind.
        { timelineOf(Json::array({ track("Video", Json::array({ clip("a.mov", 0, 24, { { "source_range",
            { { "duration", { { "rate", "24" }, { "value", 24 } } } } } }) })) })), invalid },
        { timelineOf(Json::array({ track("Video", Json::array({ clip("a.mov", 0, 24, { { "metadata",
            { { "reelwick", { { "volume", "loud" } } } } } }) })) })), invalid },
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(formatMessage(text), message) << text.substr(0, 120);
}

// Compares whole shots after a round trip, so a field of Shot that the writer drops shows up here
// when it differs from its default.
TEST(OtioWriter, WhatIsWrittenReadsBackAsTheSameTimeline)
{
    auto medium = [](const char* path, double fps) {
        auto made = std::make_shared<Medium>();
        made->path = path;
        made->name = path;
        made->duration = 60'000'000;
        made->fps = fps;
        return made;
    };
    MediumRef a = medium("a.mov", 30000.0 / 1001.0);
    MediumRef b = medium("b.mov", 25);
    // A rate of 0 stands for a medium without frames, so the writer cannot divide by the medium's
    // rate without looking.
    MediumRef music = medium("music.wav", 0);
    auto shot = [](MediumRef m, std::int64_t start, std::int64_t length, std::int64_t source, std::int64_t span,
                    double volume = 1, std::int64_t channel = 1) {
        // Shot takes the channel before the volume, while this helper takes the volume first
        // because more calls set it. Swapping them would still compile and give wrong sound.
        return Shot { std::move(m), start, length, source, span, channel, volume };
    };
    EditTimeline timeline("Интервью", 30000.0 / 1001.0, 1280, 720);
    const auto frame = [&](std::int64_t n) { return timeline.frameTime(n); };
    // Covers the three speeds and a hole: the first shot is at normal speed and ends at frame 48,
    // the second starts at 60 and uses 60 frames of source in 30, and the third uses 45 in 90. The
    // 12 free frames between the first two have to come back as empty time.
    timeline.lanes.push_back(Lane { false,
        { shot(a, 0, frame(48), frame(10), frame(48)), shot(b, frame(60), frame(30), 400'000, frame(60)),
            shot(a, frame(90), frame(90), 0, frame(45)) } });
    // Times that lie between frames, as a CapCut draft has them.
    timeline.lanes.push_back(Lane { false, { shot(b, 1'234'567, 765'433, 3, 765'433) } });
    // The second sound has volume 0 and the lane is switched off. These are two separate settings,
    // and both have to return as they were.
    timeline.lanes.push_back(Lane { true,
        { shot(music, 0, frame(100), 0, frame(100), 0.25, 2), shot(music, frame(100), frame(20), 0, frame(20), 0) },
        false });
    timeline.grade = Grade { 0.2, -0.1, 0.3, 0.05 };

    MediaPaths paths { { a, "media/1-a.mov" }, { b, "media/2-b.mov" }, { music, "media/3-music.wav" } };
    const EditTimeline read = readOtio(writeOtio(timeline, paths)).front();
    EXPECT_EQ(read.name, timeline.name);
    EXPECT_EQ(read.fps, timeline.fps);
    EXPECT_EQ(read.width, 1280);
    EXPECT_EQ(read.height, 720);
    EXPECT_EQ(read.grade, timeline.grade);
    ASSERT_EQ(read.lanes.size(), timeline.lanes.size());
    for (std::size_t lane = 0; lane < read.lanes.size(); ++lane) {
        EXPECT_EQ(read.lanes[lane].audio, timeline.lanes[lane].audio);
        EXPECT_EQ(read.lanes[lane].enabled, timeline.lanes[lane].enabled);
        ASSERT_EQ(read.lanes[lane].shots.size(), timeline.lanes[lane].shots.size());
        for (std::size_t i = 0; i < read.lanes[lane].shots.size(); ++i) {
            // A copy, because its medium is exchanged below. The reader makes media of its own, so
            // shots with different pointers would differ even when all the rest agrees; path and
            // duration are compared on their own first.
            Shot got = read.lanes[lane].shots[i];
            const Shot& want = timeline.lanes[lane].shots[i];
            EXPECT_EQ(got.medium->path, paths.at(want.medium)) << lane << "/" << i;
            EXPECT_EQ(got.medium->duration, want.medium->duration);
            got.medium = want.medium;
            EXPECT_EQ(got, want) << lane << "/" << i;
        }
    }
    // The exact NTSC rate and whole frames are written as such.
    const Json written = readJson(writeOtio(timeline, paths));
    const Json& first = written["tracks"]["children"][0]["children"][0];
    // Checks the text itself, as a value such as 47.9999 could still round back to the right
    // microsecond and pass the comparison above.
    EXPECT_EQ(first["source_range"]["duration"]["value"], 48.0);
    EXPECT_EQ(first["source_range"]["duration"]["rate"], 30000.0 / 1001.0);
    EXPECT_EQ(first["OTIO_SCHEMA"], "Clip.2");
}

TEST(OtioWriter, OverlappingShotsOfALaneGoToTracksOfTheirOwn)
{
    auto m = std::make_shared<Medium>();
    m->path = "a.mov";
    m->name = "a.mov";
    EditTimeline timeline("Cut", 25, 1920, 1080);
    // The second shot starts at one second while the first runs until two. The children of an OTIO
    // track follow one another, so these two cannot share a track.
    timeline.lanes.push_back(Lane { false,
        { Shot { m, 0, 2'000'000, 0, 2'000'000 }, Shot { m, 1'000'000, 2'000'000, 0, 2'000'000 },
            Shot { m, 3'000'000, 1'000'000, 0, 1'000'000 } } });
    // The path map is empty, so the writer has to cope with media that have no entry in it.
    const EditTimeline read = readOtio(writeOtio(timeline, {})).front();
    ASSERT_EQ(read.lanes.size(), 2u);
    ASSERT_EQ(read.lanes[0].shots.size(), 2u);
    // The third shot starts after both others have ended and goes back to the first track, so two
    // tracks are enough for three shots.
    EXPECT_EQ(read.lanes[0].shots[1].start, 3'000'000);
    ASSERT_EQ(read.lanes[1].shots.size(), 1u);
    EXPECT_EQ(read.lanes[1].shots[0].start, 1'000'000);
}

namespace {

struct BundleFixture {
    // Has to stay the first member: a and b write their files into this folder while they are
    // initialised, and members are initialised in the order of declaration.
    TempFolder work;
    MediumRef a = made(work.write("src/My clip.mov", "AAAAAAAA"), "My clip.mov");
    MediumRef b = made(work.write("src/b.wav", "BBBB"), "b.wav");

    static MediumRef made(const QString& file, const std::string& name)
    {
        auto m = std::make_shared<Medium>();
        // The path differs from the name on purpose, so the file names expected in the bundle show
        // that they are built from the name.
        m->path = "take-" + name;
        m->name = name;
        m->duration = 4'000'000;
        m->fps = 25;
        m->file = file.toStdString();
        return m;
    }

    // Each call builds a new timeline, but its shots point to the fixture's own media, so results
    // can be compared with a and b.
    EditTimeline timeline() const
    {
        EditTimeline made("Bundle", 25, 640, 360);
        made.lanes.push_back(Lane { false, { Shot { a, 0, 1'000'000, 0, 1'000'000 } } });
        made.lanes.push_back(Lane { true, { Shot { b, 0, 1'000'000, 0, 1'000'000, 1, 0.5 } } });
        return made;
    }
};

} // namespace

TEST(OtioPackage, ABundleCarriesItsMediaStoredAndReadsBack)
{
    BundleFixture fixture;
    const std::filesystem::path output = fixture.work.file("out/Bundle.otioz").toStdString();
    std::filesystem::create_directories(output.parent_path());
    writePackage(fixture.timeline(), Destination::otioz, output);

    int error = 0;
    // Opened with libzip directly and not through readPackage, so that the order and the
    // compression of the entries can be seen.
    zip_t* zip = zip_open(output.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        names.push_back(stat.name);
        // Media are stored without compression, as are the two text entries, so each entry must
        // report the store method.
        EXPECT_EQ(stat.comp_method, ZIP_CM_STORE) << stat.name;
    }
    // Closes the archive without writing anything back, which is enough after reading.
    zip_discard(zip);
    // The order counts too: the timeline and the version come before the media. The number in
    // front of each name counts from 1 in the order of use, and would keep two media of the same
    // name apart.
    EXPECT_EQ(names,
        (std::vector<std::string> { "content.otio", "version.txt", "media/1-My clip.mov", "media/2-b.wav" }));

    const QString extracted = fixture.work.file("extracted");
    std::filesystem::create_directories(extracted.toStdString());
    // The second argument is the folder the bundle is unpacked into; the media then point to files
    // there.
    const std::vector<EditTimeline> read = readPackage(output, extracted.toStdString());
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].lanes.size(), 2u);
    const Shot& picture = read[0].lanes[0].shots.at(0);
    EXPECT_EQ(picture.medium->path, "media/1-My clip.mov");
    ASSERT_TRUE(picture.medium->file);
    // Reads the unpacked file itself, since a path that is set does not yet prove that the right
    // bytes arrived.
    QFile copy(QString::fromStdString(*picture.medium->file));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "AAAAAAAA");
    EXPECT_EQ(read[0].lanes[1].shots.at(0).volume, 0.5);
}

TEST(OtioPackage, ALooseFileNamesMediaWhereTheyAreAndFindsThemAgain)
{
    BundleFixture fixture;
    const std::filesystem::path output = fixture.work.file("out/Cut.otio").toStdString();
    std::filesystem::create_directories(output.parent_path());
    writePackage(fixture.timeline(), Destination::otio, output);
    QFile file(fixture.work.file("out/Cut.otio"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json written = readJson(file.readAll().toStdString());
    const Json& reference
        = written["tracks"]["children"][0]["children"][0]["media_references"]["DEFAULT_MEDIA"];
    // The space in the name must be written as %20 for the target to be a valid URL.
    EXPECT_EQ(reference["target_url"],
        QUrl::fromLocalFile(fixture.work.file("src/My clip.mov")).toString(QUrl::FullyEncoded).toStdString());

    // Nothing has to be unpacked for a loose file, so the second folder is a name that the test
    // does not create.
    const std::vector<EditTimeline> read = readPackage(output, fixture.work.file("unused").toStdString());
    EXPECT_EQ(read[0].lanes[0].shots[0].medium->file, *fixture.a->file);

    // Paths relative to the file's folder are found too; a medium that is nowhere stays to be located.
    fixture.work.write("loose/clips/a b.mov", "A");
    // The same file is named once with a plain space and once with %20, since both spellings have
    // to lead to it. The last two cannot be found: one does not exist and the other is a web
    // address, not a file.
    const std::string text = timelineOf(Json::array({ track("Video",
        Json::array({ clip("clips/a b.mov", 0, 24), clip("clips/a%20b.mov", 0, 24), clip("gone.mov", 0, 24),
            clip("https://example.com/a.mov", 0, 24) })) }));
    fixture.work.write("loose/cut.otio", QByteArray::fromStdString(text));
    const std::vector<EditTimeline> loose
        = readPackage(fixture.work.file("loose/cut.otio").toStdString(), fixture.work.file("unused").toStdString());
    const auto& shots = loose[0].lanes[0].shots;
    const std::string beside = fixture.work.file("loose/clips/a b.mov").toStdString();
    EXPECT_EQ(shots[0].medium->file, beside);
    EXPECT_EQ(shots[1].medium->file, beside);
    EXPECT_FALSE(shots[2].medium->file);
    EXPECT_FALSE(shots[3].medium->file);
}

namespace {

// Replaces the reference under the default key, which is the one that clip marks as active, and
// takes the clip by value so the caller's copy is left alone.
Json withReference(Json clip, Json reference)
{
    clip["media_references"]["DEFAULT_MEDIA"] = std::move(reference);
    return clip;
}

// The reader has to join the parts: base, prefix, a number padded to four digits and suffix give
// plate.%04d.exr in the base folder. The available range starts at 0 although the files start at
// the given first frame, so times and file numbers are counted apart.
Json sequenceReference(const std::string& base, std::int64_t first, double frames)
{
    return { { "OTIO_SCHEMA", "ImageSequenceReference.1" }, { "target_url_base", base }, { "name_prefix", "plate." },
        { "name_suffix", ".exr" }, { "start_frame", first }, { "frame_step", 1 }, { "rate", 24.0 },
        { "frame_zero_padding", 4 }, { "available_range", range(0, frames, 24) } };
}

Json generator(const char* kind, Json parameters)
{
    return { { "OTIO_SCHEMA", "GeneratorReference.1" }, { "generator_kind", kind }, { "parameters", parameters } };
}

} // namespace

TEST(OtioReader, PicturesSequencesSolidColoursAndSoundsAreMediaOfTheirKind)
{
    // The still asks for frame 10 and the sequence for frame 12 of its source. The first has to be
    // dropped and the second kept. The upper-case extension checks that the kind does not depend
    // on letter case.
    const std::string text = timelineOf(Json::array({ track("Video",
        Json::array({ clip("file:///cards/Title%20card.PNG", 10, 48),
            withReference(clip("", 12, 48), sequenceReference("file:///plates/sh010", 1001, 197)),
            withReference(clip("", 0, 24), generator("SolidColor", { { "color", "#008080" } })),
            withReference(clip("", 0, 24), generator("SolidColor", { { "color", Json::array({ 1.0, 0.5, 0.0 }) } })),
            withReference(clip("", 0, 24), generator("SolidColor", Json::object())),
            withReference(clip("", 0, 24), generator("SMPTEBars", Json::object())) })),
        track("Audio", Json::array({ clip("music/bed.mp3", 0, 96) })) }));
    const EditTimeline timeline = readOtio(text).front();
    const auto& shots = timeline.lanes[0].shots;
    ASSERT_EQ(shots.size(), 5u) << "bars are not carried";
    EXPECT_FALSE(timeline.warnings.empty());

    const Medium& card = *shots[0].medium;
    EXPECT_EQ(card.kind, MediumKind::still);
    EXPECT_EQ(card.name, "Title card.PNG");
    EXPECT_EQ(shots[0].source, 0) << "a still is the same at every time";
    EXPECT_EQ(shots[0].length, us(48));

    const Medium& plates = *shots[1].medium;
    EXPECT_EQ(plates.kind, MediumKind::sequence);
    EXPECT_EQ(plates.path, "file:///plates/sh010/plate.%04d.exr");
    EXPECT_EQ(plates.firstFrame, 1001);
    // The 197 frames are the files numbered 1001 to 1197.
    EXPECT_EQ(plates.frameCount, 197);
    EXPECT_EQ(plates.fps, 24);
    EXPECT_EQ(shots[1].source, us(12));

    // Full alpha is added where the file gives none. The part 0.5 becomes 0x80, as 127.5 rounds up
    // to 128, and a solid colour without a parameter is opaque black.
    const std::uint32_t colours[] = { 0x008080ff, 0xff8000ff, 0x000000ff };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shots[2 + i].medium->kind, MediumKind::colour) << i;
        EXPECT_EQ(shots[2 + i].medium->colour, colours[i]) << i;
        EXPECT_FALSE(shots[2 + i].medium->file);
    }
    EXPECT_EQ(timeline.lanes[1].shots[0].medium->kind, MediumKind::sound);
}

TEST(OtioPackage, EveryKindRoundTripsThroughALooseFileAndABundle)
{
    TempFolder work;
    // Each frame file contains its own number, so a frame copied or found under the wrong number
    // is noticed. The folder name has a space, which the URL in the file has to carry.
    for (int n = 1001; n <= 1003; ++n)
        work.write(QString("src/plates %1/plate.%2.exr").arg("a").arg(n), QByteArray::number(n));
    auto plates = std::make_shared<Medium>();
    plates->kind = MediumKind::sequence;
    plates->name = "plates";
    plates->path = plates->name;
    // The file of a sequence is a pattern and not an existing file, so code that opens or copies
    // it has to go through the single frames.
    plates->file = work.file("src/plates a/plate.%04d.exr").toStdString();
    plates->firstFrame = 1001;
    plates->frameCount = 3;
    plates->fps = 24;
    plates->duration = us(3);
    auto logo = std::make_shared<Medium>();
    logo->kind = MediumKind::still;
    logo->name = logo->path = "logo.png";
    logo->file = work.write("src/logo.png", "PNG").toStdString();
    auto slug = std::make_shared<Medium>();
    slug->kind = MediumKind::colour;
    // All four bytes differ and the alpha is not full, so a swapped order or a dropped alpha would
    // show.
    slug->colour = 0x20406080;
    slug->name = slug->path = "Slug";
    // The starts meet exactly: 3 frames are 125'000, and with 24 more the third shot begins at
    // 1'125'000. No gap or overlap appears that would change the tracks.
    EditTimeline timeline("Kinds", 24, 1920, 1080,
        { Lane { false, { Shot { plates, 0, us(3), 0, us(3), 1, 1 }, Shot { logo, us(3), us(24), 0, us(24), 1, 1 },
                            Shot { slug, us(27), us(12), 0, us(12), 1, 1 } } } });

    for (const Destination destination : { Destination::otio, Destination::otioz }) {
        const bool bundle = destination == Destination::otioz;
        const std::filesystem::path output = work.file(bundle ? "out/Kinds.otioz" : "out/Kinds.otio").toStdString();
        std::filesystem::create_directories(output.parent_path());
        writePackage(timeline, destination, output);
        const QString extracted = work.file(bundle ? "bundle" : "loose");
        std::filesystem::create_directories(extracted.toStdString());
        const std::vector<EditTimeline> read = readPackage(output, extracted.toStdString());
        const auto& shots = read.at(0).lanes.at(0).shots;
        ASSERT_EQ(shots.size(), 3u);
        const Medium& sequence = *shots[0].medium;
        EXPECT_EQ(sequence.kind, MediumKind::sequence);
        EXPECT_EQ(sequence.firstFrame, 1001);
        EXPECT_EQ(sequence.frameCount, 3);
        ASSERT_TRUE(sequence.file) << bundle;
        for (int n = 1001; n <= 1003; ++n) {
            // Puts the number into the pattern, so frame 1001 opens plate.1001.exr.
            QFile frame(QString::fromStdString(sequenceFrame(*sequence.file, n)));
            ASSERT_TRUE(frame.open(QIODevice::ReadOnly)) << bundle << " " << n;
            EXPECT_EQ(frame.readAll(), QByteArray::number(n));
        }
        if (!bundle) EXPECT_EQ(*sequence.file, *plates->file) << "found where it lies";
        EXPECT_EQ(shots[1].medium->kind, MediumKind::still);
        ASSERT_TRUE(shots[1].medium->file);
        EXPECT_EQ(shots[2].medium->kind, MediumKind::colour);
        EXPECT_EQ(shots[2].medium->colour, 0x20406080u);
        EXPECT_EQ(shots[2].length, us(12));
    }
}

TEST(OtioRealFiles, AnEmptyTargetUrlIsAMediumToLocateAndWhatIsLeftOutIsCounted)
{
    // Two markers on one clip are counted one by one, which is why the tally below expects 2.
    const Json marker { { "OTIO_SCHEMA", "Marker.2" }, { "name", "note" }, { "marked_range", range(0, 1, 24) } };
    Json handMade = clip("", 0, 24, { { "name", "interview.mov" }, { "markers", Json::array({ marker, marker }) } });
    // With neither a URL nor a name there is nothing a user could locate, so this clip is dropped,
    // unlike the one above, which has a name.
    Json unnamed = clip("", 0, 12, { { "name", "" } });
    const EditTimeline timeline = readOtio(timelineOf(Json::array({ track("Video",
        Json::array({ handMade, transition(), clip("b.mov", 0, 24), transition(), unnamed, clip("c.mov", 0, 24) })) }))).front();
    const auto& shots = timeline.lanes.at(0).shots;
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].medium->name, "interview.mov");
    EXPECT_FALSE(shots[0].medium->file) << "to be located, as a missing file is";
    // The clips take 24, 24 and 12 frames before this one, so it starts at frame 60, or 2'500'000.
    // The dropped clip accounts for the last 12.
    EXPECT_EQ(shots[2].start, us(60)) << "the clip that names nothing keeps its time";
    EXPECT_EQ(timeline.timecodeStart, std::int64_t(3600) * 1'000'000) << "the global start time";
    EXPECT_EQ(readOtio(writeOtio(timeline, {})).front().timecodeStart, timeline.timecodeStart);
    LossTally expected;
    expected.add(Loss::marker, 2);
    expected.add(Loss::unreadableClip); // the dissolves play as themselves
    // Compares the whole tally, so a loss counted without reason fails as much as one that is left
    // out.
    EXPECT_EQ(timeline.losses, expected);
}

TEST(OtioTransitions, ATransitionLeadsIntoTheClipAfterItAndIsWrittenBack)
{
    // Two clips with a second of source beyond the cut on each side, and a dissolve of 6 + 6 frames.
    Json a = clip("a.mov", 24, 24), b = clip("b.mov", 24, 24);
    // The media run from frame 0 to 240 while the clips use 24 to 48, so the six frames on either
    // side of the cut exist in both.
    for (Json* each : { &a, &b })
        (*each)["media_references"]["DEFAULT_MEDIA"]["available_range"] = range(0, 240, 24);
    const EditTimeline read = readOtio(timelineOf(Json::array({ track("Video",
        Json::array({ a, transition(), b, gap(12), transition(), clip("c.mov", 0, 24) })) }))).front();
    const auto& shots = read.lanes.at(0).shots;
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_FALSE(shots[0].transitionIn);
    ASSERT_TRUE(shots[1].transitionIn);
    // The in offset of the file is the part before the cut, the out offset the part after it.
    EXPECT_EQ(shots[1].transitionIn->before, us(6));
    EXPECT_EQ(shots[1].transitionIn->after, us(6));
    EXPECT_EQ(shots[1].start, us(24)) << "the cut stays where the track puts it";
    EXPECT_FALSE(shots[2].transitionIn) << "after a gap there is nothing to dissolve from";

    // Works on a copy and changes the shots after reading, so the writer is tested with values
    // that the helper transition does not have.
    EditTimeline dipped = read;
    // The halves are unequal, 3 and 9 frames, so a swap on one side of the trip would show; the
    // equal halves above could not reveal it.
    dipped.lanes[0].shots[1].transitionIn = Transition { TransitionKind::dip, us(3), us(9), 0xffffffff, FadeCurve::equalPower };
    // Four frames are 166'666.67 microseconds and round to 166'667, so this fade also checks that
    // a length which is no whole number of microseconds in frames comes back unchanged.
    dipped.lanes[0].shots[0].fadeIn = Fade { us(4) };
    dipped.lanes[0].shots[2].fadeOut = Fade { us(6), FadeCurve::equalPower };
    const Json written = readJson(writeOtio(dipped, {}));
    // The transition stands as a child between the two clips it joins, at index 1, though the
    // model keeps it on the later shot.
    EXPECT_EQ(written["tracks"]["children"][0]["children"][1]["OTIO_SCHEMA"], "Transition.1");
    const EditTimeline back = readOtio(writeOtio(dipped, {})).front();
    EXPECT_EQ(back.lanes.at(0).shots.at(1).transitionIn, dipped.lanes[0].shots[1].transitionIn);
    EXPECT_EQ(back.lanes[0].shots[0].fadeIn, dipped.lanes[0].shots[0].fadeIn);
    EXPECT_EQ(back.lanes[0].shots[2].fadeOut, dipped.lanes[0].shots[2].fadeOut);
}
