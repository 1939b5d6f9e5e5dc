/*
 * Checks edit decision lists in both directions: text read into a timeline, and a timeline written
 * out as text. The reading tests build a list as a string, pass it to readEdl with or without a
 * frame rate, and compare lanes, shots and losses with values worked out in frames. The writing
 * tests start from a timeline, look for exact pieces of the text from writeEdl, then read that
 * text again, so writer and reader must agree. Times are in microseconds, with shot starts counted
 * from the first record time, which is kept apart as timecodeStart.
 */
#include "core/errors.h"
#include "interchange/edl.h"
#include "interchange/package.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::TempFolder;

namespace {

// Turns frames into microseconds at 25 fps, where a frame lasts exactly 1,000,000 / 25 = 40,000,
// so 50 frames give 2,000,000. It holds for that rate only; tests at 29.97 fps go through
// frameTime of the timeline instead.
std::int64_t at25(std::int64_t frames)
{
    return frames * 40'000;
}

// Reduces a reading to one comparable word or message, so that refusals and successes fit in the
// same table. The timeline itself is dropped. A missing rate is caught ahead of FormatError to
// keep its own answer, and an exception of another type passes through and fails the test.
std::string messageOf(const std::string& text, std::optional<double> fps = 25.0)
{
    try {
        readEdl(text, fps);
    } catch (const EdlRateNeeded&) {
        return "rate";
    } catch (const FormatError& error) {
        return error.what();
    }
    return "accepted";
}

// Matches a whole entry, so a longer warning that merely contains the text does not count.
bool warns(const EditTimeline& timeline, const char* warning)
{
    const auto& texts = timeline.warnings.texts();
    return std::find(texts.begin(), texts.end(), warning) != texts.end();
}

} // namespace

TEST(EdlReader, EventsChannelsCommentsAndSpeed)
{
    // After the event number come reel, channels, transition, source in and out, then record in
    // and out. The M2 and comment lines belong to the event above them. The CRLF ends and the
    // blank line are part of the test, since the reader has to cope with both.
    const std::string list = "TITLE: Interview cut\r\n"
                             "FCM: NON-DROP FRAME\r\n"
                             "\r\n"
                             "001  TAPE1    V     C        00:00:10:00 00:00:12:00 01:00:00:00 01:00:02:00\r\n"
                             "* FROM CLIP NAME: Interview.mov\r\n"
                             "* SOURCE FILE: /media/Interview.mov\r\n"
                             "002  BL       V     C        00:00:00:00 00:00:01:00 01:00:02:00 01:00:03:00\r\n"
                             "003  TAPE2    V     C        00:00:00:00 00:00:02:00 01:00:03:00 01:00:04:00\r\n"
                             "M2   TAPE2       050.0    00:00:00:00\r\n"
                             "* FROM CLIP NAME: Broll.mov\r\n"
                             "004  MUSIC    AA    C        00:00:00:00 00:00:04:00 01:00:00:00 01:00:04:00\r\n"
                             "005  TAPE1    B     C        00:00:20:00 00:00:21:00 01:00:04:00 01:00:05:00\r\n"
                             "006  TAPE3    A2/V  C        00:00:00:00 00:00:01:00 01:00:05:00 01:00:06:00\r\n"
                             "007  TAPE4    A5    C        00:00:00:00 00:00:01:00 01:00:06:00 01:00:07:00\r\n"
                             "008  TAPE5    V     C        00:00:00:00 00:00:01:00 01:00:07:00 01:00:08:00\r\n"
                             "M2   TAPE5       -25.0    00:00:00:00\r\n";
    const EditTimeline timeline = readEdl(list, 25);
    EXPECT_EQ(timeline.name, "Interview cut");
    EXPECT_EQ(timeline.fps, 25);
    ASSERT_EQ(timeline.lanes.size(), 4u);
    EXPECT_EQ(timeline.timecodeStart, std::int64_t(3600) * 1'000'000) << "the list's first record time";

    // Start is the record in less the list's first record time, length is the time taken on the
    // timeline, and span is the stretch of source played in it. Event 003 shows the difference: it
    // records 25 frames but plays 50 of its source, at 50 fps in a 25 fps list.
    struct Expected {
        const char* medium;
        std::int64_t start, length, source, span; // frames
        std::int64_t channel;
    };
    // Picture comes first, then one lane per sound channel in use: 1, 2 and 5. An event naming
    // several channels lands in several lanes, as 004 (AA) does in channels 1 and 2 and 006 (A2/V)
    // in picture and channel 2. Event 005 gives start 100 from 01:00:04:00 and source 500 from
    // 00:00:20:00. Picture has a hole from 150 to 175, where only A5 records.
    const std::vector<Expected> lanes[] = {
        {
            { "/media/Interview.mov", 0, 50, 250, 50, 1 }, // the source file names the medium
            { "colour:black", 50, 25, 0, 25, 1 }, // black, the list's own source
            { "Broll.mov", 75, 25, 0, 50, 1 }, // M2 at 50 fps of a 25 fps list: twice as fast
            { "/media/Interview.mov", 100, 25, 500, 25, 1 }, // B: picture and first channel
            { "TAPE3", 125, 25, 0, 25, 1 }, // a reel without comments names itself
            // the backwards speed is refused and the shot kept
            { "TAPE5", 175, 25, 0, 25, 1 },
        },
        { { "MUSIC", 0, 100, 0, 100, 1 }, { "/media/Interview.mov", 100, 25, 500, 25, 1 } },
        { { "MUSIC", 0, 100, 0, 100, 2 }, { "TAPE3", 125, 25, 0, 25, 2 } },
        { { "TAPE4", 150, 25, 0, 25, 5 } }, // A5: a lane of its own, the source's fifth channel
    };
    for (std::size_t lane = 0; lane < 4; ++lane) {
        const Lane& read = timeline.lanes[lane];
        EXPECT_EQ(read.audio, lane > 0);
        // Stops the test on a wrong count, because the loop below uses the same index in both
        // lists.
        ASSERT_EQ(read.shots.size(), lanes[lane].size()) << lane;
        for (std::size_t i = 0; i < read.shots.size(); ++i) {
            const Shot& shot = read.shots[i];
            const Expected& want = lanes[lane][i];
            SCOPED_TRACE(std::to_string(lane) + "/" + std::to_string(i));
            EXPECT_EQ(shot.medium->path, want.medium);
            EXPECT_EQ(shot.start, at25(want.start));
            EXPECT_EQ(shot.length, at25(want.length));
            EXPECT_EQ(shot.source, at25(want.source));
            EXPECT_EQ(shot.span, at25(want.span));
            EXPECT_EQ(shot.channel, want.channel);
            // Sound comes in at full volume, and picture shots carry 0.
            EXPECT_EQ(shot.volume, lane > 0 ? 1 : 0);
        }
    }
    EXPECT_EQ(timeline.lanes[0].shots[0].medium->name, "Interview.mov");
    EXPECT_FALSE(warns(timeline, checkEffectsWarning)) << "every channel is carried";
    EXPECT_TRUE(warns(timeline, checkSpeedWarning));
    // One, not two: the doubled speed of event 003 can be carried and is no loss.
    EXPECT_EQ(timeline.losses.count(Loss::speedChange), 1) << "the backwards speed";
}

TEST(EdlReader, ADissolveIsACutAtItsMiddle)
{
    // A dissolve takes two lines under one number: a cut of no length that holds the outgoing
    // source, then the D line with its length in frames and the incoming source. The first adds no
    // shot of its own, so two shots are expected from three lines.
    const std::string list = "TITLE: Dissolve\n"
                             "001  A001     V     C        00:00:00:00 00:00:04:00 00:00:00:00 00:00:04:00\n"
                             "002  A001     V     C        00:00:04:00 00:00:04:00 00:00:04:00 00:00:04:00\n"
                             "002  B001     V     D    010 00:00:10:00 00:00:13:00 00:00:04:00 00:00:07:00\n"
                             "* FROM CLIP NAME: a.mov\n"
                             "* TO CLIP NAME: b.mov\n";
    const EditTimeline timeline = readEdl(list, 25);
    const auto& shots = timeline.lanes.at(0).shots;
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].medium->path, "a.mov"); // named as the outgoing clip of the dissolve
    // The dissolve begins at frame 100 and lasts 10, so its middle is 105. The outgoing shot grows
    // from 100 to 105 frames. The incoming one starts there, with its source moved on by the same
    // five frames, from 250 to 255, and keeps 175 - 105 = 70 of its length.
    EXPECT_EQ(shots[0].length, at25(105)); // on to the middle of the 10-frame dissolve
    EXPECT_EQ(shots[0].span, at25(105));
    EXPECT_EQ(shots[1].medium->path, "b.mov");
    EXPECT_EQ(shots[1].start, at25(105));
    EXPECT_EQ(shots[1].length, at25(70));
    EXPECT_EQ(shots[1].source, at25(255));
    // The dissolve itself is kept: five frames before the cut, five after it.
    ASSERT_TRUE(shots[1].transitionIn);
    EXPECT_EQ(shots[1].transitionIn->before, at25(5));
    EXPECT_EQ(shots[1].transitionIn->after, at25(5));
    // The outgoing picture is still seen for five frames after the cut, so its medium has to reach
    // at least 0 + 105 + 5 = 110 frames.
    EXPECT_GE(shots[0].medium->duration, shots[0].source + shots[0].span + at25(5)) << "the source the dissolve uses";
    EXPECT_TRUE(timeline.losses.empty()) << "a dissolve plays as itself";

    // A wipe plays as a dissolve of its length, and says so.
    std::string wiped = list;
    // Both strings are nine characters long, so the columns behind them stay in place. Should the
    // list above change and the D field no longer be found, replace throws and the test fails
    // instead of reading an unchanged list.
    wiped.replace(wiped.find(" D    010"), 9, " W001 010");
    const EditTimeline wipe = readEdl(wiped, 25);
    EXPECT_EQ(wipe.losses.count(Loss::wipe), 1);
    EXPECT_EQ(wipe.lanes.at(0).shots.at(1).transitionIn, shots[1].transitionIn);
}

TEST(EdlReader, TheRateComesFromTheListOrMustBeGiven)
{
    const std::string nonDrop = "TITLE: X\nFCM: NON-DROP FRAME\n"
                                "001  A  V  C  00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n";
    // NON-DROP FRAME rules out drop-frame counting but fits several rates, so no rate is concluded
    // and the caller has to supply one.
    EXPECT_EQ(edlRate(nonDrop), std::nullopt);
    EXPECT_EQ(messageOf(nonDrop, std::nullopt), "rate");
    EXPECT_EQ(readEdl(nonDrop, 24).fps, 24);

    // Drop-frame timecode leaves out numbers 0 and 1 of each minute but every tenth: 00:01:00;02 is
    // frame 1800 and an hour is 107892 frames.
    const std::string drop = "TITLE: DF\nFCM: DROP FRAME\n"
                             "001  A  V  C  00:00:00;00 00:00:01;00 01:01:00;02 01:10:00;00\n";
    // Exact equality is meant: the rate has to be the very quotient 30000 / 1001, not a rounded
    // 29.97.
    ASSERT_EQ(edlRate(drop), 30000.0 / 1001.0);
    const EditTimeline timeline = readEdl(drop, std::nullopt);
    EXPECT_EQ(timeline.fps, 30000.0 / 1001.0);
    const Shot& shot = timeline.lanes.at(0).shots.at(0);
    EXPECT_EQ(shot.start, 0);
    // Ten minutes of drop-frame timecode are 10 * 1800 - 9 * 2 = 17982 frames, as nine of the
    // minutes skip two numbers. The hour cancels out between record in and out, which leaves 16182
    // frames.
    EXPECT_EQ(shot.length, timeline.frameTime(17982 - 1800));
    EXPECT_EQ(timeline.timecodeStart, timeline.frameTime(107892 + 1800));
    // There is no FCM line here, so the semicolons alone mark drop frame. Frame number 45 cannot
    // occur at 30 frames a second, which leaves the doubled rate.
    EXPECT_EQ(edlRate("001  A  V  C  00:00:00;00 00:00:01;00 00:00:00;45 00:00:01;00\n"), 60000.0 / 1001.0);
}

TEST(EdlReader, RefusesWhatIsNotAUsableList)
{
    const std::string notEdl = notEdlMessage;
    const std::string invalid = invalidTimelineMessage;
    // Two refusals are kept apart. Text without a recognisable event line, such as one with only
    // two timecodes or with four-digit hours, is no list at all. An event that can be recognised
    // but has impossible times is an invalid timeline: minute 61, frame 25 where 24 is the last at
    // 25 fps, or a record out before its record in.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        { "", notEdl },
        { "<xmeml version=\"5\"/>", notEdl },
        { "TITLE: only a title\n", notEdl },
        { "001  A  V  C  00:00:00:00 00:00:01:00\n", notEdl },
        { "001  A  V  C  00:00:00:00 00:00:01:00 00:61:00:00 00:62:00:00\n", invalid },
        { "001  A  V  C  00:00:00:00 00:00:01:00 00:00:00:25 00:00:01:00\n", invalid },
        { "001  A  V  C  00:00:00:00 00:00:01:00 00:00:02:00 00:00:01:00\n", invalid },
        { "001  BL V  C  00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n", "accepted" }, // a black shot
        { "001  BL A  C  00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n", invalid }, // black sound is nothing
        // The largest timecodes a list can write are far inside a timeline.
        { "001  A  V  C  999:59:59:24 999:59:59:24 998:00:00:00 999:59:59:24\n", "accepted" },
        { "001  A  V  C  0000:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n", notEdl },
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(messageOf(text), message) << text;
}

namespace {

// Builds a medium whose path and name are the same. The file stays unset when none is given, which
// differs from an empty file name. Tests go on to change kind or duration through the returned
// reference, and every shot that shares it sees the change.
MediumRef medium(const std::string& name, const std::string& file = {})
{
    auto made = std::make_shared<Medium>();
    made->path = name;
    made->name = name;
    if (!file.empty()) made->file = file;
    return made;
}

} // namespace

TEST(EdlWriter, WhatIsWrittenReadsBackUpToWhatAListCannotSay)
{
    // One rate the list cannot express and one that drop-frame timecode implies, so both ways of
    // learning the rate on reading are covered.
    for (const double fps : { 25.0, 30000.0 / 1001.0 }) {
        SCOPED_TRACE(fps);
        MediumRef one = medium("Interview take 1.mov", "/media/Interview take 1.mov");
        MediumRef two = medium("Interview take 2.mov", "/media/Interview take 2.mov");
        MediumRef music = medium("music.wav", "/media/music.wav");
        EditTimeline timeline("Cut", fps, 1920, 1080);
        const auto f = [&](std::int64_t n) { return timeline.frameTime(n); };
        // Past the tenth minute, where drop-frame timecode skips numbers.
        const std::int64_t late = 18'000 + 7;
        // The picture lane has a gap from 50 to 60, a shot at double speed (60 frames of source in
        // 30) and one at half speed (20 in 40). At 29.97 fps a frame is no whole number of
        // microseconds, so the last length is the difference of two converted times; f(31) could
        // differ from it by rounding.
        timeline.lanes.push_back(Lane { false,
            { Shot { one, 0, f(50), f(25), f(50), 1, 0 }, Shot { two, f(60), f(30), 0, f(60), 1, 0 },
                Shot { one, f(90), f(40), f(10), f(20), 1, 0 }, Shot { two, f(late), f(late + 31) - f(late), f(late), f(31), 1, 0 } } });
        timeline.lanes.push_back(Lane { true, { Shot { music, 0, f(130), 0, f(130), 1, 1 } } });
        // The second shot has volume 0, so it is muted and must be missing after the round trip.
        timeline.lanes.push_back(Lane { true,
            { Shot { music, 0, f(60), 0, f(60), 2, 1 }, Shot { music, f(60), f(70), f(60), f(70), 2, 0 } } });

        const auto lists = writeEdl(timeline);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].first, "Cut.edl");
        const std::string& text = lists[0].second;
        // Reel names have eight characters, so both takes would shorten to INTERVIE; the second
        // gets a digit in place of its last letter. The search stops at 00:00:0 because the source
        // in, frame 25, is written 00:00:01:00 at 25 fps but 00:00:00;25 in drop frame.
        EXPECT_NE(text.find("001  INTERVIE V     C        00:00:0"), std::string::npos) << text;
        EXPECT_NE(text.find(" INTERVI2 "), std::string::npos);
        EXPECT_NE(text.find("* SOURCE FILE: /media/Interview take 2.mov"), std::string::npos);
        EXPECT_NE(text.find(fps == 25 ? "FCM: NON-DROP FRAME" : "FCM: DROP FRAME"), std::string::npos);

        // The rate is passed only for the 25 fps list. The drop-frame list has to be readable
        // without help.
        const EditTimeline read = readEdl(text, fps == 25 ? std::optional(25.0) : std::nullopt);
        EXPECT_EQ(read.fps, fps);
        ASSERT_EQ(read.lanes.size(), 3u);
        for (std::size_t lane = 0; lane < 3; ++lane) {
            // A copy, since shots are removed from it while the timeline stays as it was written.
            std::vector<Shot> want = timeline.lanes[lane].shots;
            // A muted sound is left out of the list.
            want.erase(std::remove_if(want.begin(), want.end(),
                           [&](const Shot& shot) { return lane > 0 && shot.volume == 0; }),
                want.end());
            ASSERT_EQ(read.lanes[lane].shots.size(), want.size()) << lane;
            for (std::size_t i = 0; i < want.size(); ++i) {
                Shot got = read.lanes[lane].shots[i];
                EXPECT_EQ(got.medium->path, *want[i].medium->file);
                // Reading makes a new medium that takes its path from the source file, while the
                // original path was the bare name. Once that path has been checked, the original
                // medium is put in so that the comparison of whole shots is about timing, channel
                // and volume.
                got.medium = want[i].medium;
                EXPECT_EQ(got, want[i]) << lane << "/" << i;
            }
        }
    }
}

TEST(EdlWriter, BlackIsWrittenAsTheListsOwnSourceAndOtherKindsByName)
{
    auto black = std::make_shared<Medium>();
    black->kind = MediumKind::colour;
    black->colour = 0x000000ff;
    // A name found nowhere else in the timeline, so its absence from the text shows that black is
    // written as BL rather than by name.
    black->name = black->path = "Slug";
    auto teal = std::make_shared<Medium>();
    teal->kind = MediumKind::colour;
    teal->colour = 0x008080ff;
    teal->name = teal->path = "Teal";
    MediumRef card = medium("card.png", "/media/card.png");
    card->kind = MediumKind::still;
    EditTimeline timeline("Kinds", 25, 1920, 1080,
        { Lane { false, { Shot { black, 0, at25(25), 0, at25(25), 1, 0 }, Shot { card, at25(25), at25(50), 0, at25(50), 1, 0 },
                            Shot { teal, at25(75), at25(25), 0, at25(25), 1, 0 } } } });
    const std::string text = writeEdl(timeline).front().second;
    // No start timecode was set on this timeline, and the record times then begin at one hour. The
    // 25 frames of black make exactly one second.
    EXPECT_NE(text.find("001  BL       V     C        00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00"), std::string::npos) << text;
    EXPECT_EQ(text.find("Slug"), std::string::npos) << "black names no file";
    EXPECT_NE(text.find("* SOURCE FILE: /media/card.png"), std::string::npos);
    // Teal has no file, so the clip name is all the list can say about it.
    EXPECT_NE(text.find("* FROM CLIP NAME: Teal"), std::string::npos);
    const EditTimeline read = readEdl(text, 25);
    ASSERT_EQ(read.lanes.size(), 1u);
    ASSERT_EQ(read.lanes[0].shots.size(), 3u);
    EXPECT_EQ(read.lanes[0].shots[0].medium->kind, MediumKind::colour);
    EXPECT_EQ(read.lanes[0].shots[0].length, at25(25));
    EXPECT_EQ(read.lanes[0].shots[1].medium->path, "/media/card.png");
    EXPECT_EQ(read.lanes[0].shots[1].medium->kind, MediumKind::still) << "a source file that is a picture";
    EXPECT_EQ(read.lanes[0].shots[1].source, 0);
}

TEST(EdlWriter, MoreLanesThanAListHoldsGoOutAsAZipOfOneListPerLane)
{
    TempFolder work;
    // The medium points at a file that exists, so the reading at the end of the test can find it
    // by the path in the list.
    const std::string file = work.write("media/a.mov", "AAAA").toStdString();
    MediumRef a = medium("a.mov", file);
    EditTimeline timeline("Layers", 25, 1920, 1080);
    timeline.lanes.push_back(Lane { false, { Shot { a, 0, at25(25), 0, at25(25), 1, 0 } } });
    timeline.lanes.push_back(Lane { false, { Shot { a, at25(10), at25(5), 0, at25(5), 1, 0 } } });
    // The last value switches the lane off. It neither gets a list of its own nor counts towards
    // the two expected below.
    timeline.lanes.push_back(Lane { false, { Shot { a, 0, at25(5), 0, at25(5), 1, 0 } }, false });
    ASSERT_FALSE(fitsOneEdl(timeline));

    const std::filesystem::path zip = work.fsPath("Layers.zip");
    writePackage(timeline, Destination::edl, zip);
    std::filesystem::create_directories(work.fsPath("read"));
    const std::vector<EditTimeline> read = readPackage(zip, work.fsPath("read"), ReadOptions { 25.0 });
    ASSERT_EQ(read.size(), 2u) << "the lane that is off is left out";
    EXPECT_EQ(read[0].name, "Layers V1");
    EXPECT_EQ(read[1].name, "Layers V2");
    // Each list starts at its first event, at its own record time.
    EXPECT_EQ(read[1].lanes.at(0).shots.at(0).start, 0);
    // The second lane begins 10 frames in, so its list starts at 3,600,000,000 + 400,000
    // microseconds, while its first shot moves to 0.
    EXPECT_EQ(read[1].timecodeStart, std::int64_t(3600) * 1'000'000 + at25(10));

    // One list on its own finds its media where the list names them.
    timeline.lanes.resize(1);
    const std::filesystem::path list = work.fsPath("Layers.edl");
    writePackage(timeline, Destination::edl, list);
    // The package reader does not guess a rate either: the same list is refused without options
    // and read with 25.
    EXPECT_THROW(readPackage(list, work.fsPath("read")), EdlRateNeeded);
    const std::vector<EditTimeline> single = readPackage(list, work.fsPath("read"), ReadOptions { 25.0 });
    EXPECT_EQ(single.at(0).lanes.at(0).shots.at(0).medium->file, file);
}

TEST(EdlRealFiles, AvidChannelsACountdownStartFlameNamesAndExactSpeeds)
{
    // As Avid and Flame write lists: channels past two, AUD lines, a start before the hour, names
    // without "*" and both names of a dissolve on one line, an M2 of 30 fps in a 29.97 list.
    const std::string list = "TITLE: Reel 1\r\nFCM: NON-DROP FRAME\r\n"
                             "001  LEADER   V     C        00:00:00:00 00:00:15:00 00:59:45:00 01:00:00:00\r\n"
                             "002  A001     AA/V  C        00:10:00:00 00:10:02:00 01:00:00:00 01:00:02:00\r\n"
                             "AUD  3    4\r\n"
                             "FROM CLIP NAME:  Interview.mov\r\n"
                             "003  A002     A3    C        00:00:00:00 00:00:02:00 01:00:00:00 01:00:02:00\r\n"
                             "003  A003     A3    D    010 00:00:05:00 00:00:07:00 01:00:02:00 01:00:04:00\r\n"
                             "* FROM CLIP NAME: Room tone.wav * TO CLIP NAME: Street.wav\r\n"
                             "004  A004     V     C        00:00:00:00 00:00:01:00 01:00:02:00 01:00:03:00\r\n"
                             "M2   A004       030.0    00:00:00:00\r\n";
    const EditTimeline timeline = readEdl(list, 30000.0 / 1001.0);
    // Non-drop timecode counts 30 numbers a second even at 29.97 fps, so 59 minutes 45 seconds are
    // 3585 * 30 = 107550 frames, and only then does the true rate turn them into time.
    EXPECT_EQ(timeline.timecodeStart, timeline.frameTime((59 * 60 + 45) * 30)) << "00:59:45:00";
    const auto& picture = timeline.lanes.at(0).shots;
    ASSERT_EQ(picture.size(), 3u);
    EXPECT_EQ(picture[0].start, 0) << "the cut starts at the first event";
    EXPECT_EQ(picture[1].start, timeline.frameTime(15 * 30));
    EXPECT_EQ(picture[1].medium->name, "Interview.mov") << "a name without its *";
    // The ratio is 1.001: the 30 recorded frames last 1,001,000 microseconds and use 1,002,001 of
    // source. Rounding the speed to 1 would lose that difference.
    EXPECT_DOUBLE_EQ(double(picture[2].span) / double(picture[2].length), 30 / (30000.0 / 1001.0))
        << "the rate the line says, not the nearest round speed";

    // Channels 1 to 4: a lane each, in order; channel 3 has both clips of the dissolve, by their names.
    ASSERT_EQ(timeline.lanes.size(), 5u);
    // Picture takes index 0, so the lane index equals the channel number.
    for (std::int64_t channel = 1; channel <= 4; ++channel) {
        const Lane& lane = timeline.lanes[std::size_t(channel)];
        EXPECT_TRUE(lane.audio);
        ASSERT_FALSE(lane.shots.empty()) << channel;
        EXPECT_EQ(lane.shots.back().channel, channel);
    }
    const auto& third = timeline.lanes[3].shots;
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[1].medium->name, "Room tone.wav");
    EXPECT_EQ(third[2].medium->name, "Street.wav");
    EXPECT_TRUE(timeline.losses.empty()) << "the dissolve plays as itself";

    // Written back from the same record time, and read again as it was.
    const std::string written = writeEdl(timeline).at(0).second;
    // No rate is passed, although the first list needed one: at 29.97 fps the writer chooses
    // drop-frame timecode, which tells the rate. The timecode digits may therefore differ from the
    // original list, but the start time must not.
    const EditTimeline again = readEdl(written, std::nullopt);
    EXPECT_EQ(again.timecodeStart, timeline.timecodeStart) << written;
    EXPECT_EQ(again.lanes.at(0).shots.at(1).start, picture[1].start);
}

TEST(EdlWriter, ADissolveIsWrittenAsAListWritesItAndReadsBackOnItsCut)
{
    MediumRef a = medium("a.mov", "/media/a.mov"), b = medium("b.mov", "/media/b.mov");
    // A minute of source leaves room for the dissolve, which uses five frames beyond the end of
    // the outgoing shot and five before the start of the incoming one.
    a->duration = b->duration = 60'000'000;
    Shot incoming { b, at25(50), at25(50), at25(100), at25(50), 1, 0 };
    incoming.transitionIn = Transition { TransitionKind::dissolve, at25(5), at25(5) };
    EditTimeline timeline("Dissolve", 25, 1920, 1080,
        { Lane { false, { Shot { a, 0, at25(50), at25(25), at25(50), 1, 0 }, incoming } } });
    const std::string text = writeEdl(timeline).at(0).second;
    // The cut is at frame 50 and the dissolve starts five frames earlier, at 45, written
    // 01:00:01:20. The outgoing source has by then reached 25 + 45 = 70, or 00:00:02:20, and in
    // equals out because this line only holds the source.
    EXPECT_NE(text.find("002  A        V     C        00:00:02:20 00:00:02:20 01:00:01:20 01:00:01:20"), std::string::npos) << text;
    // Length 010 is the five frames before the cut plus the five after it. The incoming source
    // starts early as well, at 100 - 5 = 95 or 00:00:03:20, so source and record both cover 55
    // frames.
    EXPECT_NE(text.find("002  B        V     D    010 00:00:03:20 00:00:06:00 01:00:01:20 01:00:04:00"), std::string::npos) << text;
    const EditTimeline read = readEdl(text, 25);
    const auto& shots = read.lanes.at(0).shots;
    ASSERT_EQ(shots.size(), 2u);
    // The text ends this shot at frame 45, where the dissolve begins; reading adds half of the ten
    // frames and returns to 50.
    EXPECT_EQ(shots[0].length, at25(50)) << "the outgoing shot runs on to the cut";
    EXPECT_EQ(shots[1].start, at25(50));
    EXPECT_EQ(shots[1].source, at25(100));
    EXPECT_EQ(shots[1].transitionIn, incoming.transitionIn);
}
