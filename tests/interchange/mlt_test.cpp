#include "core/errors.h"
#include "interchange/mlt.h"
#include "interchange/package.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

using namespace reelwick;

namespace {

// Turns the outcome of a read into one string, so that a table can hold refusals and successes
// side by side. Only FormatError is caught; another exception type leaves the helper and fails the
// calling test.
std::string messageOf(const std::string& text)
{
    try {
        readMlt(text);
    } catch (const FormatError& error) {
        return error.what();
    }
    // A word of its own, because a refusal may carry an empty message and so an empty string
    // cannot stand for success.
    return "accepted";
}

// Wraps a body in an mlt root with a 1280×720 profile. The title Cut is what the timeline name is
// checked against, and no root folder is given, so relative resources come back as they are
// written. The rate is a parameter so that a test can swap in an unusable one, such as 0/1.
std::string document(const std::string& body, const std::string& rate = "frame_rate_num=\"25\" frame_rate_den=\"1\"")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"Cut\">"
           "<profile width=\"1280\" height=\"720\" " + rate + "/>" + body + "</mlt>";
}

// One frame at 25 fps is 1,000,000 / 25 = 40,000 microseconds exactly, so products such as
// at25(250) = 10,000,000 need no rounding.
std::int64_t at25(std::int64_t frames)
{
    return frames * 40'000;
}

bool warns(const EditTimeline& timeline, const char* warning)
{
    // Bound once, so that begin and end below come from the same container even if texts() returns
    // a new one on each call.
    const auto& texts = timeline.warnings.texts();
    return std::find(texts.begin(), texts.end(), warning) != texts.end();
}

// One expected shot, counted in frames of the timeline rather than of the source file. length is
// time on the lane and span the stretch of source played in it, so a 2× shot has length 30 and
// span 60. volume is a linear factor, not decibels.
struct Expected {
    const char* path;
    std::int64_t start, length, source, span; // frames at 25 fps
    double volume;
};

// Compares a lane with its expected shots in stored order, which need not be the order of their
// start times. Speed has no column: it shows as the ratio of span to length.
void expectShots(const Lane& lane, const std::vector<Expected>& shots)
{
    // Stops before the loop could index past the shorter list. The assertion returns from this
    // helper alone, so the calling test still runs its remaining checks.
    ASSERT_EQ(lane.shots.size(), shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(i);
        const Shot& shot = lane.shots[i];
        EXPECT_EQ(shot.medium->path, shots[i].path);
        EXPECT_EQ(shot.start, at25(shots[i].start));
        EXPECT_EQ(shot.length, at25(shots[i].length));
        EXPECT_EQ(shot.source, at25(shots[i].source));
        EXPECT_EQ(shot.span, at25(shots[i].span));
        // Volumes may come from decibels through a power of ten, so they get a tolerance, while
        // the times above must match to the microsecond.
        EXPECT_NEAR(shot.volume, shots[i].volume, 1e-9);
    }
}

} // namespace

TEST(MltReader, AShotcutProjectWithSpeedVolumeATransitionAndHiddenTracks)
{
    const std::string text = document(R"(
        <producer id="black" in="0" out="499"><property name="mlt_service">color</property><property name="resource">0</property></producer>
        <playlist id="background"><entry producer="black" in="0" out="499"/></playlist>
        <chain id="chain0" out="249"><property name="resource">media/a.mp4</property><property name="length">250</property>
          <filter><property name="mlt_service">avcolor_space</property><property name="loader">1</property></filter>
          <filter><property name="mlt_service">volume</property><property name="level">-6.0206</property></filter></chain>
        <producer id="producer1" out="124"><property name="mlt_service">timewarp</property><property name="resource">2:media/b.mp4</property>
          <property name="warp_speed">2</property><property name="warp_resource">media/b.mp4</property><property name="warp_pitch">1</property></producer>
        <chain id="chain2" out="249"><property name="resource">/abs/c.mp4</property></chain>
        <tractor id="transition0" in="0" out="9"><property name="shotcut:transition">lumaMix</property>
          <track producer="chain0"/><track producer="chain2"/><transition><property name="mlt_service">luma</property></transition></tractor>
        <playlist id="playlist0"><property name="shotcut:video">1</property><property name="shotcut:name">V1</property>
          <blank length="25"/>
          <entry producer="chain0" in="0" out="49"/>
          <entry producer="transition0" in="0" out="9"/>
          <entry producer="chain2" in="10" out="59"/>
          <entry producer="producer1" in="10" out="39"/>
          <entry producer="later" in="0" out="9"/>
          <entry producer="chain2" in="00:00:02.000" out="00:00:03:00"/>
        </playlist>
        <chain id="chain3"><property name="resource">music.wav</property>
          <filter><property name="mlt_service">gain</property><property name="gain">0.5</property></filter>
          <filter><property name="mlt_service">frei0r.glow</property></filter></chain>
        <playlist id="playlist1"><property name="shotcut:audio">1</property><entry producer="chain3" in="0" out="99"/></playlist>
        <playlist id="playlist2"><property name="shotcut:video">1</property><entry producer="chain2" in="0" out="24"/></playlist>
        <chain id="later"><property name="resource">late.mp4</property></chain>
        <tractor id="tractor0" title="Shotcut version 22.12.21"><property name="shotcut">1</property>
          <track producer="background"/>
          <track producer="playlist0" hide="audio"/>
          <track producer="playlist1" hide="both"/>
          <track producer="playlist2" hide="video"/>
          <transition><property name="mlt_service">mix</property><property name="always_active">1</property></transition>
          <transition><property name="mlt_service">frei0r.cairoblend</property><property name="always_active">1</property></transition>
        </tractor>)");
    const EditTimeline timeline = readMlt(text).front();
    EXPECT_EQ(timeline.name, "Cut");
    EXPECT_EQ(timeline.fps, 25);
    EXPECT_EQ(timeline.width, 1280);
    ASSERT_EQ(timeline.lanes.size(), 3u);

    const Lane& pictures = timeline.lanes[0];
    EXPECT_FALSE(pictures.audio);
    EXPECT_TRUE(pictures.enabled);
    // A transition of 10 frames between two entries: the cut at its middle, 5 frames in. Its sound is
    // muted with the track's hide.
    expectShots(pictures,
        { { "media/a.mp4", 25, 55, 0, 55, 0 }, { "/abs/c.mp4", 80, 55, 5, 55, 0 },
            { "media/b.mp4", 135, 30, 20, 60, 0 }, // the entry in timewarp frames at 2×
            // the entry of a producer defined after the playlist is left out, its time kept
            { "/abs/c.mp4", 175, 26, 50, 26, 0 } }); // clock and SMPTE times
    EXPECT_EQ(timeline.lanes[0].shots[0].medium->duration, at25(250));
    // The transition itself is kept on the shot it leads into: 5 frames on each side of the cut
    // (c.mp4 starts 5 frames into its source, a.mp4 runs on in its own).
    ASSERT_TRUE(pictures.shots[1].transitionIn);
    EXPECT_EQ(pictures.shots[1].transitionIn->before, at25(5));
    EXPECT_EQ(pictures.shots[1].transitionIn->after, at25(5));
    EXPECT_FALSE(pictures.shots[2].transitionIn);

    const Lane& sound = timeline.lanes[1];
    EXPECT_TRUE(sound.audio);
    EXPECT_FALSE(sound.enabled) << "hide both mutes an audio track";
    expectShots(sound, { { "music.wav", 0, 100, 0, 100, 0.5 } });

    const Lane& hidden = timeline.lanes[2];
    EXPECT_FALSE(hidden.audio) << "marked as video by the editor, whatever it hides";
    EXPECT_FALSE(hidden.enabled);
    EXPECT_TRUE(warns(timeline, checkEffectsWarning));
}

TEST(MltReader, AKdenliveProjectMergesTheTwoPlaylistsOfATrack)
{
    const std::string text = document(R"(
        <producer id="producer0" in="0" out="499"><property name="resource">/media/a.mov</property><property name="kdenlive:id">2</property></producer>
        <playlist id="main_bin"><property name="kdenlive:docproperties.version">1.04</property><entry producer="producer0" in="0" out="499"/></playlist>
        <producer id="black_track" in="0" out="999"><property name="resource">black</property><property name="mlt_service">color</property></producer>
        <playlist id="playlist0"><entry producer="producer0" in="0" out="24"/><blank length="25"/>
          <entry producer="producer0" in="100" out="149"><filter><property name="mlt_service">volume</property>
            <property name="level">00:00:00.000=-20;00:00:01.000=0</property></filter></entry></playlist>
        <playlist id="playlist1"><blank length="10"/><entry producer="producer0" in="200" out="209"/></playlist>
        <tractor id="tractor0"><property name="kdenlive:audio_track">1</property>
          <track hide="video" producer="playlist0"/><track hide="video" producer="playlist1"/></tractor>
        <playlist id="playlist2"><entry producer="producer0" in="0" out="74"/></playlist>
        <playlist id="playlist3"/>
        <tractor id="tractor1"><track hide="audio" producer="playlist2"/><track hide="audio" producer="playlist3"/></tractor>
        <tractor id="tractor2"><property name="kdenlive:projectTractor">1</property>
          <track producer="black_track"/><track producer="tractor0"/><track producer="tractor1"/>
          <transition><property name="mlt_service">mix</property><property name="internal_added">237</property><property name="always_active">1</property></transition>
          <transition><property name="mlt_service">qtblend</property><property name="internal_added">237</property><property name="always_active">1</property></transition>
        </tractor>)");
    const EditTimeline timeline = readMlt(text).front();
    ASSERT_EQ(timeline.lanes.size(), 2u);
    EXPECT_TRUE(timeline.lanes[0].audio);
    EXPECT_TRUE(timeline.lanes[0].enabled);
    // Both playlists' shots in time order. Keyframed volume: the first level holds (-20 dB), with a warning.
    expectShots(timeline.lanes[0],
        { { "/media/a.mov", 0, 25, 0, 25, 1 }, { "/media/a.mov", 10, 10, 200, 10, 1 },
            { "/media/a.mov", 50, 50, 100, 50, 0.1 } });
    EXPECT_FALSE(timeline.lanes[1].audio);
    // A Kdenlive picture track plays no sound: its shots' sound is on sound tracks.
    expectShots(timeline.lanes[1], { { "/media/a.mov", 0, 75, 0, 75, 0 } });
    EXPECT_TRUE(warns(timeline, checkEffectsWarning));
}

TEST(MltReader, AKdenliveSequenceIsTheTimelineOfItsProjectTractor)
{
    // As Kdenlive writes documents since 23.04: the tracks in a sequence tractor, which the project
    // tractor holds as its one track.
    const std::string text = document(R"(
        <producer id="black_track"><property name="resource">black</property><property name="mlt_service">color</property></producer>
        <chain id="chain0"><property name="resource">/media/a.mov</property><property name="kdenlive:id">4</property></chain>
        <playlist id="playlist0"><entry producer="chain0" in="10" out="34"/></playlist>
        <playlist id="playlist1"/>
        <tractor id="tractor0"><track hide="audio" producer="playlist0"/><track hide="audio" producer="playlist1"/></tractor>
        <tractor id="{9d2b4c1e-0000-4000-8000-000000000001}"><property name="kdenlive:uuid">{9d2b4c1e-0000-4000-8000-000000000001}</property>
          <track producer="black_track"/><track producer="tractor0"/></tractor>
        <tractor id="tractor1"><property name="kdenlive:projectTractor">1</property>
          <track producer="{9d2b4c1e-0000-4000-8000-000000000001}" in="0" out="24"/></tractor>)");
    const EditTimeline timeline = readMlt(text).front();
    // The lane comes from tractor0, two levels below the project tractor; black_track inside the
    // sequence is dropped just as it is at the top level. The entry in=10 out=34 gives 25 frames
    // from source frame 10, and hide=audio on its playlist gives volume 0.
    ASSERT_EQ(timeline.lanes.size(), 1u);
    expectShots(timeline.lanes[0], { { "/media/a.mov", 0, 25, 10, 25, 0 } });
}

// The same entry of sequence B stands in a picture playlist and in a sound playlist, and each lane
// takes from it the shots of its own kind.
TEST(MltReader, ASequenceUsedAsAClipBecomesItsShots)
{
    // Sequence B: a picture track (a 2× shot, then a.mov) and a sound track, as Kdenlive keeps them.
    // Sequence C composes two picture tracks, which one lane cannot hold.
    const std::string text = document(R"(
        <producer id="black_track"><property name="resource">black</property><property name="mlt_service">color</property></producer>
        <producer id="fast" out="59"><property name="mlt_service">timewarp</property><property name="resource">2:/media/b.mov</property></producer>
        <chain id="a"><property name="resource">/media/a.mov</property></chain>
        <chain id="music"><property name="resource">/media/music.wav</property></chain>
        <chain id="c"><property name="resource">/media/c.mov</property></chain>
        <playlist id="b_video"><entry producer="fast" in="0" out="29"/><entry producer="a" in="100" out="139"/></playlist>
        <playlist id="b_video2"/>
        <tractor id="b_video_track"><track hide="audio" producer="b_video"/><track hide="audio" producer="b_video2"/></tractor>
        <playlist id="b_sound"><entry producer="music" in="0" out="99"/></playlist>
        <tractor id="b_sound_track"><property name="kdenlive:audio_track">1</property><track hide="video" producer="b_sound"/></tractor>
        <tractor id="sequenceB"><track producer="black_track"/><track producer="b_sound_track"/><track producer="b_video_track"/></tractor>
        <playlist id="c_one"><entry producer="a" in="0" out="9"/></playlist>
        <playlist id="c_two"><entry producer="c" in="0" out="9"/></playlist>
        <tractor id="sequenceC"><track producer="c_one"/><track producer="c_two"/></tractor>
        <playlist id="pictures"><blank length="5"/><entry producer="sequenceB" in="10" out="59"/>
          <entry producer="sequenceC" in="0" out="9"/><entry producer="c" in="0" out="9"/></playlist>
        <playlist id="sound"><blank length="5"/><entry producer="sequenceB" in="10" out="59"/></playlist>
        <tractor id="main"><track producer="pictures"/><track producer="sound" hide="video"/></tractor>)");
    // B's picture track holds the 2× shot on frames 0 to 30 and a.mov on 30 to 70. The window from
    // 10 to 60 cuts 10 frames off the front of the first, which are 20 source frames at 2×, and
    // leaves 20 frames with a span of 40; a.mov keeps 30 of its 40 frames. Placed from lane frame
    // 5, they start at 5 and 25 and end at 55.
    const EditTimeline timeline = readMlt(text).front();
    // The time of C runs from frame 55 to 65, so c.mov starts at 65. Its volume is 1 because
    // nothing hides the sound of the pictures track, while the shots from B carry the mute of B's
    // own picture track.
    ASSERT_EQ(timeline.lanes.size(), 2u);
    // Frames 10 to 60 of B from frame 5: the 2× shot from its 20th source frame, then a.mov; C is
    // left out with its time kept.
    expectShots(timeline.lanes[0],
        { { "/media/b.mov", 5, 20, 20, 40, 0 }, { "/media/a.mov", 25, 30, 100, 30, 0 },
            { "/media/c.mov", 65, 10, 0, 10, 1 } });
    // The sound entry has the same window, so the music starts 10 frames into its file and fills
    // the whole 50 frames.
    EXPECT_TRUE(timeline.lanes[1].audio);
    expectShots(timeline.lanes[1], { { "/media/music.wav", 5, 50, 10, 50, 1 } });
    EXPECT_TRUE(warns(timeline, checkEffectsWarning)) << "sequence C";
}

// With no title in the document the timeline is named MLT, and the relative resource is joined to
// the root folder.
TEST(MltReader, ExactRatesRootFolderAndPlainMlt)
{
    const std::string text = "<mlt root=\"/projects/film\"><profile frame_rate_num=\"30000\" frame_rate_den=\"1001\" "
                             "width=\"1920\" height=\"1080\"/>"
                             "<producer id=\"a\"><property name=\"resource\">clips/a.mov</property></producer>"
                             "<playlist id=\"p\"><entry producer=\"a\" in=\"1001\" out=\"2001\"/></playlist>"
                             "<tractor id=\"t\"><track producer=\"p\"/></tractor></mlt>";
    const EditTimeline timeline = readMlt(text).front();
    // Compared without tolerance: the rate must be the quotient of the two profile numbers, not a
    // rounded 29.97.
    EXPECT_EQ(timeline.fps, 30000.0 / 1001.0);
    EXPECT_EQ(timeline.name, "MLT");
    const Shot& shot = timeline.lanes.at(0).shots.at(0);
    EXPECT_EQ(shot.medium->path, "/projects/film/clips/a.mov");
    // 1001 × 1001 / 30000 is 33.4000333 seconds. At 29.97 fps the same frame would fall at
    // 33,400,067 microseconds, so this check notices a rounded rate.
    EXPECT_EQ(shot.source, 33'400'033); // frame 1001 at 30000/1001
    // Frames 1001 to 2001 with both ends counted are 1001 frames, the same number as the in point,
    // hence the same time.
    EXPECT_EQ(shot.length, 33'400'033);
}

// Three kinds of refusal are kept apart: input that is not MLT, MLT that yields no usable
// timeline, and a document type declaration, which is refused with an empty message.
TEST(MltReader, RefusesWhatIsNotAUsableProject)
{
    const std::string notMlt = notMltMessage;
    const std::string invalid = invalidTimelineMessage;
    // OUT is a placeholder in capitals, so the search below cannot hit the lower-case attribute
    // name that comes before it.
    const std::string playlist = "<producer id=\"a\"><property name=\"resource\">a.mov</property></producer>"
                                 "<playlist id=\"p\"><entry producer=\"a\" in=\"0\" out=\"OUT\"/></playlist>"
                                 "<tractor id=\"t\"><track producer=\"p\"/></tractor>";
    auto with = [&](const std::string& out) {
        // Works on a copy, so the placeholder is still in the template for the next call.
        std::string body = playlist;
        body.replace(body.find("OUT"), 3, out);
        return document(body);
    };
    // The two large out points are too big in different ways: 99999999999999999999 does not fit in
    // 64 bits, while 9,000,000,000,000 frames × 40,000 is 3.6 × 10^17 microseconds, which fits but
    // is still refused. The out point 24 shows that the same template is accepted with an ordinary
    // end, so those refusals come from the number.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        { "", notMlt },
        { "<xmeml version=\"5\"/>", notMlt },
        { "not xml at all", notMlt },
        { "<!DOCTYPE mlt [<!ENTITY big \"x\">]><mlt/>", "" },
        { document(""), invalid },
        { document("<playlist id=\"p\"/><tractor id=\"t\"><track producer=\"p\"/></tractor>"), invalid },
        { document(playlist, "frame_rate_num=\"0\" frame_rate_den=\"1\""), invalid },
        { with("99999999999999999999"), invalid },
        { with("9000000000000"), invalid },
        { with("24"), "accepted" },
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(messageOf(text), message) << text;
}

// The resources are relative and the document names no root folder, so they are looked for from
// film, the folder that holds the project file.
TEST(MltPackage, AProjectFileFindsItsMediaBesideIt)
{
    reelwick::testing::TempFolder work;
    const std::string clip = work.write("film/media/a b.mp4", "A").toStdString();
    work.write("film/Cut.kdenlive",
        QByteArray::fromStdString(document("<producer id=\"a\"><property name=\"resource\">media/a b.mp4</property></producer>"
                                           "<producer id=\"b\"><property name=\"resource\">gone.mp4</property></producer>"
                                           "<playlist id=\"p\"><entry producer=\"a\" in=\"0\" out=\"24\"/>"
                                           "<entry producer=\"b\" in=\"0\" out=\"24\"/></playlist>"
                                           "<tractor id=\"t\"><track producer=\"p\"/></tractor>")));
    const auto read = readPackage(work.fsPath("film/Cut.kdenlive"), work.fsPath());
    const auto& shots = read.at(0).lanes.at(0).shots;
    EXPECT_EQ(shots.at(0).medium->file, clip);
    // A file that is not there does not stop the read: the shot stays in the lane and its medium
    // has no file.
    EXPECT_FALSE(shots.at(1).medium->file);
}

// The timeline covers what a writer could lose: a gap, a 2× shot, a half-speed shot, a lane that
// is off, half volume and muted shots.
TEST(MltWriters, WhatIsWrittenReadsBackAsTheSameTimeline)
{
    auto medium = [](const char* name) {
        auto made = std::make_shared<Medium>();
        made->path = name;
        made->name = name;
        // 10 seconds, longer than the furthest source point used below: frame 140 at 30000/1001 is
        // at about 4.67 seconds.
        made->duration = at25(250);
        return made;
    };
    MediumRef a = medium("a.mp4");
    MediumRef music = medium("music.wav");
    EditTimeline timeline("Round trip", 30000.0 / 1001.0, 1920, 1080);
    // A frame lasts 33,366.67 microseconds at this rate, so frame times are rounded. The
    // difference of two of them can be a microsecond away from f(to - from), and the shots are
    // compared exactly at the end, so a length that does not start at frame 0 has to be built with
    // d.
    const auto f = [&](std::int64_t n) { return timeline.frameTime(n); };
    // From frame `from` to frame `to`, as a shot on whole frames lasts.
    const auto d = [&](std::int64_t from, std::int64_t to) { return f(to) - f(from); };
    // After a gap on frames 30 to 40, the second shot lasts 20 frames and plays 40, hence 2×.
    timeline.lanes.push_back(Lane { false,
        { Shot { a, 0, f(30), f(10), d(10, 40), 1, 1 }, Shot { a, f(40), d(40, 60), f(100), d(100, 140), 1, 0 } } });
    timeline.lanes.push_back(Lane { false, { Shot { a, f(5), d(5, 15), 0, f(10), 1, 0 } }, false });
    // The second sound shot lasts 10 frames and plays 5, hence half speed.
    timeline.lanes.push_back(Lane { true,
        { Shot { music, 0, f(60), 0, f(60), 1, 0.5 }, Shot { music, f(70), d(70, 80), f(70), d(70, 75), 1, 0 } } });
    const MediaPaths paths { { a, "Media/1-a.mp4" }, { music, "Media/2-music.wav" } };

    // Kdenlive lays sound tracks below picture tracks and plays the sound of a picture shot from a
    // sound track of its own; Shotcut keeps the lanes as they are.
    std::vector<Lane> kdenliveLanes;
    for (const Lane& lane : timeline.lanes)
        if (lane.audio) kdenliveLanes.push_back(lane);
    // The first shot is the one picture shot with a volume other than 0, so this lane holds it
    // alone. It is expected after the existing sound lane and before the pictures.
    kdenliveLanes.push_back(Lane { true, { timeline.lanes[0].shots[0] } });
    // Taken by value, because the volumes are cleared on the copy; the timeline itself is still to
    // be written and must keep them.
    for (Lane lane : timeline.lanes)
        if (!lane.audio) {
            for (Shot& shot : lane.shots)
                shot.volume = 0;
            kdenliveLanes.push_back(lane);
        }
    // Shotcut should give back the 3 lanes as they are, Kdenlive 1 sound lane + 1 for the
    // picture's sound + 2 picture lanes = 4.
    const struct {
        const char* editor;
        std::string (*write)(const EditTimeline&, const MediaPaths&);
        std::vector<Lane> lanes;
    } editors[] = { { "Shotcut", writeShotcut, timeline.lanes }, { "Kdenlive", writeKdenlive, kdenliveLanes } };
    for (const auto& [editor, write, lanes] : editors) {
        SCOPED_TRACE(editor);
        const EditTimeline read = readMlt(write(timeline, paths)).front();
        EXPECT_EQ(read.fps, timeline.fps);
        EXPECT_EQ(read.width, 1920);
        ASSERT_EQ(read.lanes.size(), lanes.size());
        for (std::size_t lane = 0; lane < read.lanes.size(); ++lane) {
            EXPECT_EQ(read.lanes[lane].audio, lanes[lane].audio) << lane;
            EXPECT_EQ(read.lanes[lane].enabled, lanes[lane].enabled) << lane;
            ASSERT_EQ(read.lanes[lane].shots.size(), lanes[lane].shots.size()) << lane;
            for (std::size_t i = 0; i < read.lanes[lane].shots.size(); ++i) {
                Shot got = read.lanes[lane].shots[i];
                const Shot& want = lanes[lane].shots[i];
                // The reader builds media of its own, so the pointers cannot match; the package
                // path handed to the writer ties the two together.
                EXPECT_EQ(got.medium->path, paths.at(want.medium));
                EXPECT_NEAR(got.volume, want.volume, 1e-9);
                // Medium and volume are checked by now, so both are set to the wanted values to
                // let the equality below compare the remaining fields exactly.
                got.medium = want.medium;
                got.volume = want.volume;
                EXPECT_EQ(got, want) << lane << "/" << i;
            }
        }
    }
}

TEST(MltReader, ColourClipsStillsAndSequencesAreShotsOfTheirKindAndTheBackgroundIsNot)
{
    const std::string text = document(R"(
<producer id="black"><property name="mlt_service">color</property><property name="resource">0</property></producer>
<playlist id="background"><entry producer="black" in="0" out="99"/></playlist>
<producer id="red"><property name="mlt_service">color</property><property name="resource">#ffff0000</property>
  <property name="shotcut:caption">Red</property></producer>
<producer id="teal"><property name="mlt_service">color</property><property name="resource">0x00808080</property></producer>
<producer id="logo"><property name="mlt_service">qimage</property><property name="resource">logo.png</property>
  <property name="length">15000</property></producer>
<producer id="plates"><property name="mlt_service">qimage</property><property name="resource">plates/p.%04d.png</property>
  <property name="begin">1001</property><property name="ttl">1</property><property name="length">48</property></producer>
<playlist id="v1"><property name="shotcut:video">1</property>
  <entry producer="red" in="0" out="24"/><entry producer="teal" in="100" out="124"/><entry producer="logo" in="300" out="349"/>
  <entry producer="plates" in="10" out="33"/></playlist>
<tractor id="main"><property name="shotcut">1</property><track producer="background"/><track producer="v1"/></tractor>)");
    const EditTimeline timeline = readMlt(text).front();
    ASSERT_EQ(timeline.lanes.size(), 1u) << "the background is no lane";
    const auto& shots = timeline.lanes[0].shots;
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(shots[0].medium->kind, MediumKind::colour);
    EXPECT_EQ(shots[0].medium->colour, 0xff0000ffu) << "#aarrggbb";
    EXPECT_EQ(shots[0].medium->name, "Red");
    EXPECT_EQ(shots[1].medium->colour, 0x00808080u) << "0xrrggbbaa";
    EXPECT_EQ(shots[1].source, 0) << "a colour is the same at every time";
    EXPECT_EQ(shots[1].length, at25(25));
    EXPECT_EQ(shots[2].medium->kind, MediumKind::still);
    EXPECT_EQ(shots[2].source, 0);
    EXPECT_EQ(shots[2].start, at25(50));
    const Medium& plates = *shots[3].medium;
    EXPECT_EQ(plates.kind, MediumKind::sequence);
    EXPECT_EQ(plates.path, "plates/p.%04d.png");
    EXPECT_EQ(plates.firstFrame, 1001);
    EXPECT_EQ(plates.frameCount, 48);
    EXPECT_EQ(shots[3].source, at25(10));
}

TEST(MltWriters, ColoursStillsAndSequencesReadBackAsTheyWereWritten)
{
    auto colour = std::make_shared<Medium>();
    colour->kind = MediumKind::colour;
    colour->colour = 0x3366ccff;
    colour->name = colour->path = "Blue";
    auto still = std::make_shared<Medium>();
    still->kind = MediumKind::still;
    still->name = still->path = "logo.png";
    auto plates = std::make_shared<Medium>();
    plates->kind = MediumKind::sequence;
    plates->name = "plates";
    plates->path = "plates/p.%04d.png";
    plates->firstFrame = 7;
    plates->frameCount = 30;
    plates->fps = 25;
    plates->duration = at25(30);
    EditTimeline timeline("Kinds", 25, 1280, 720,
        { Lane { false, { Shot { colour, 0, at25(25), 0, at25(25), 1, 1 }, Shot { still, at25(25), at25(50), 0, at25(50), 1, 1 },
                            Shot { plates, at25(75), at25(20), at25(5), at25(20), 1, 1 } } } });
    MediaPaths paths { { still, "Media/logo.png" }, { plates, "Media/plates/p.%04d.png" } };
    for (const bool shotcut : { true, false }) {
        const EditTimeline read = readMlt(shotcut ? writeShotcut(timeline, paths) : writeKdenlive(timeline, paths)).front();
        std::vector<const Shot*> shots;
        for (const Lane& lane : read.lanes)
            if (!lane.audio)
                for (const Shot& shot : lane.shots)
                    shots.push_back(&shot);
        ASSERT_EQ(shots.size(), 3u) << shotcut;
        EXPECT_EQ(shots[0]->medium->kind, MediumKind::colour);
        EXPECT_EQ(shots[0]->medium->colour, 0x3366ccffu);
        EXPECT_EQ(shots[1]->medium->kind, MediumKind::still);
        EXPECT_EQ(shots[1]->length, at25(50));
        EXPECT_EQ(shots[2]->medium->kind, MediumKind::sequence);
        EXPECT_EQ(shots[2]->medium->firstFrame, 7);
        EXPECT_EQ(shots[2]->medium->frameCount, 30);
        EXPECT_EQ(shots[2]->source, at25(5));
        EXPECT_EQ(shots[2]->start, at25(75));
    }
}

// A dip through black is a fade to black and one from it, which Shotcut and Kdenlive hold; a dip
// through another colour they do not.
TEST(MltWriters, ADipThroughBlackIsSavedAsTheFadesItIsMadeOf)
{
    auto colour = std::make_shared<Medium>();
    colour->kind = MediumKind::colour;
    colour->colour = 0x3366ccff;
    colour->name = colour->path = "Blue";
    Shot a { colour, 0, at25(25), 0, at25(25), 1, 1 }, b { colour, at25(25), at25(25), 0, at25(25), 1, 1 };
    a.fadeIn = Fade { at25(3) };
    b.transitionIn = Transition { TransitionKind::dip, at25(6), at25(4) };
    for (const bool shotcut : { true, false }) {
        SCOPED_TRACE(shotcut ? "Shotcut" : "Kdenlive");
        EditTimeline timeline("Dip", 25, 1280, 720, { Lane { false, { a, b } } });
        const auto save = [&] { return readMlt(shotcut ? writeShotcut(timeline, {}) : writeKdenlive(timeline, {})).front(); };
        const EditTimeline read = save();
        ASSERT_EQ(read.lanes.at(0).shots.size(), 2u);
        const Shot &first = read.lanes[0].shots[0], &second = read.lanes[0].shots[1];
        EXPECT_EQ(first.fadeIn.length, at25(3));
        EXPECT_EQ(first.fadeOut.length, at25(6));
        EXPECT_EQ(second.fadeIn.length, at25(4));
        EXPECT_FALSE(second.transitionIn);
        timeline.lanes[0].shots[1].transitionIn->colour = 0xffffffff;
        EXPECT_EQ(save().lanes[0].shots[0].fadeOut.length, 0) << "a white dip is left out";
    }
}

TEST(MltRealFiles, ADecimalCommaLocaleWithoutABackgroundReadsAsMltReadsIt)
{
    // Shotcut under a Czech locale: clock values, speeds, a resource and a level with a comma, and no
    // background playlist.
    const std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
        <mlt LC_NUMERIC="cs_CZ" version="7.12.0" title="Cut">
        <profile width="1280" height="720" frame_rate_num="25" frame_rate_den="1"/>
        <chain id="a" out="00:01:00,000"><property name="resource">/media/a.mov</property></chain>
        <producer id="slow" out="00:00:20,000"><property name="mlt_service">timewarp</property>
          <property name="resource">0,5:/media/b.mov</property><property name="warp_speed">0,5</property>
          <filter><property name="mlt_service">volume</property><property name="level">-6,020599913</property></filter></producer>
        <playlist id="playlist0"><property name="shotcut:video">1</property>
          <entry producer="a" in="00:00:01,000" out="00:00:02,960"/><entry producer="slow" in="00:00:00,000" out="00:00:01,960"/></playlist>
        <tractor id="main"><property name="shotcut">1</property><track producer=""/><track producer="playlist0"/></tractor></mlt>)";
    const EditTimeline timeline = readMlt(text).front();
    ASSERT_EQ(timeline.lanes.size(), 1u);
    expectShots(timeline.lanes[0], { { "/media/a.mov", 0, 50, 25, 50, 1 }, { "/media/b.mov", 50, 50, 0, 25, 0.5 } });
    EXPECT_TRUE(timeline.warnings.empty()) << "the empty track holds nothing to lose";
    EXPECT_TRUE(timeline.losses.empty());
}

TEST(MltRealFiles, UnreducedAndCameraRatesAreCountedExactly)
{
    const struct {
        const char* rate;
        double fps;
        std::int64_t frame100; // when frame 100 starts, µs
    } cases[] = {
        { R"(frame_rate_num="60000000" frame_rate_den="1000000")", 60, 1'666'667 },
        { R"(frame_rate_num="33570000" frame_rate_den="1119679")", 33570000.0 / 1119679, 3'335'356 },
    };
    for (const auto& [rate, fps, frame100] : cases) {
        SCOPED_TRACE(rate);
        const EditTimeline timeline = readMlt(document(R"(
            <producer id="a"><property name="resource">/media/a.mov</property></producer>
            <playlist id="p"><entry producer="a" in="100" out="199"/></playlist>
            <tractor id="t"><track producer="p"/></tractor>)", rate)).front();
        EXPECT_EQ(timeline.fps, fps);
        EXPECT_EQ(timeline.lanes.at(0).shots.at(0).source, frame100);
        EXPECT_EQ(timeline.lanes.at(0).shots.at(0).length, frame100);
    }
}

TEST(MltRealFiles, KdenliveColourTracksNestedSequencesAndFadesOpenWhole)
{
    // A sequence whose one track holds colour clips only; a nested sequence with the two picture and
    // two sound tracks Kdenlive gives every sequence, one of each filled; a sound clip that fades in.
    const std::string text = document(R"(
        <producer id="black_track"><property name="resource">black</property><property name="mlt_service">color</property></producer>
        <producer id="red" out="124"><property name="resource">0xff0000ff</property><property name="mlt_service">color</property>
          <property name="kdenlive:clipname">Red</property></producer>
        <chain id="a"><property name="resource">/media/a.mov</property></chain>
        <playlist id="n_v1"><entry producer="a" in="0" out="49"/></playlist><playlist id="n_v1b"/>
        <playlist id="n_v2"/><playlist id="n_v2b"/>
        <playlist id="n_a1"><entry producer="a" in="0" out="49"/></playlist><playlist id="n_a1b"/>
        <playlist id="n_a2"/><playlist id="n_a2b"/>
        <tractor id="n_t1"><property name="kdenlive:audio_track">1</property><track hide="video" producer="n_a1"/><track hide="video" producer="n_a1b"/></tractor>
        <tractor id="n_t2"><property name="kdenlive:audio_track">1</property><track hide="video" producer="n_a2"/><track hide="video" producer="n_a2b"/></tractor>
        <tractor id="n_t3"><track hide="audio" producer="n_v1"/><track hide="audio" producer="n_v1b"/></tractor>
        <tractor id="n_t4"><track hide="audio" producer="n_v2"/><track hide="audio" producer="n_v2b"/></tractor>
        <tractor id="nested"><property name="kdenlive:uuid">{00000000-0000-4000-8000-000000000002}</property>
          <track producer="black_track"/><track producer="n_t1"/><track producer="n_t2"/><track producer="n_t3"/><track producer="n_t4"/></tractor>
        <playlist id="colours"><entry producer="red" in="0" out="74"/></playlist><playlist id="colours_b"/>
        <tractor id="t_colours"><track hide="audio" producer="colours"/><track hide="audio" producer="colours_b"/></tractor>
        <playlist id="pictures"><entry producer="nested" in="0" out="49"/></playlist><playlist id="pictures_b"/>
        <tractor id="t_pictures"><track hide="audio" producer="pictures"/><track hide="audio" producer="pictures_b"/></tractor>
        <playlist id="sound"><entry producer="a" in="0" out="49">
            <filter><property name="mlt_service">volume</property><property name="kdenlive_id">fadein</property>
              <property name="gain">0</property><property name="end">1</property></filter></entry></playlist><playlist id="sound_b"/>
        <tractor id="t_sound"><property name="kdenlive:audio_track">1</property><track hide="video" producer="sound"/><track hide="video" producer="sound_b"/></tractor>
        <tractor id="{00000000-0000-4000-8000-000000000001}"><property name="kdenlive:uuid">{00000000-0000-4000-8000-000000000001}</property>
          <track producer="black_track"/><track producer="t_sound"/><track producer="t_pictures"/><track producer="t_colours"/></tractor>
        <tractor id="project"><property name="kdenlive:projectTractor">1</property>
          <track producer="{00000000-0000-4000-8000-000000000001}"/></tractor>)");
    const EditTimeline timeline = readMlt(text).front();
    ASSERT_EQ(timeline.lanes.size(), 3u);
    expectShots(timeline.lanes[0], { { "/media/a.mov", 0, 50, 0, 50, 1 } });
    EXPECT_TRUE(timeline.lanes[0].audio);
    expectShots(timeline.lanes[1], { { "/media/a.mov", 0, 50, 0, 50, 0 } });
    EXPECT_EQ(timeline.lanes[2].shots.at(0).medium->kind, MediumKind::colour);
    EXPECT_EQ(timeline.lanes[2].shots.at(0).length, at25(75));
    EXPECT_EQ(timeline.losses.count(Loss::fade), 1) << "the fade is named, and the sound is heard";
    EXPECT_EQ(timeline.losses.counts().size(), 1u);
}

TEST(MltRealFiles, KdenliveFadesOverTheirFramesAreTheShotsFades)
{
    const EditTimeline timeline = readMlt(document(R"(
        <chain id="a"><property name="resource">/media/a.mov</property></chain>
        <playlist id="p"><entry producer="a" in="0" out="49">
          <filter in="0" out="9"><property name="mlt_service">brightness</property><property name="kdenlive_id">fade_from_black</property></filter>
          <filter in="40" out="49"><property name="mlt_service">volume</property><property name="kdenlive_id">fadeout</property>
            <property name="gain">1</property><property name="end">0</property></filter></entry></playlist>
        <tractor id="t"><track producer="p"/></tractor>)")).front();
    const Shot& shot = timeline.lanes.at(0).shots.at(0);
    EXPECT_EQ(shot.fadeIn.length, at25(10));
    EXPECT_EQ(shot.fadeOut.length, at25(10));
    EXPECT_TRUE(timeline.losses.empty()) << "carried, not lost";
}
