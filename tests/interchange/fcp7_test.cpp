/*
 * Exercises reading edit timelines from version 7 XML, writing them back, and round trips between
 * the two. The reading tests glue small string builders into a document, pass it to readXml and
 * check the lanes, shots, media and warnings that come out; refused input goes through one shared
 * check for FormatError. The writing tests build an EditTimeline from media and shots, call
 * writeXml with a list of media and their paths, and search the resulting text or read it again.
 * Times in the model are microseconds while the XML counts frames, so at the usual 25 frames per
 * second one frame is 40,000. The tests keep no shared mutable state and can run in any order.
 */
#include "core/errors.h"
#include "interchange/fcp7.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <string>

using namespace reelwick;

namespace {

// The ntsc text goes in as given, so a test can pass another spelling. With a true value the rate
// becomes timebase × 1000/1001.
std::string rate(int timebase, const char* ntsc = "FALSE")
{
    return "<rate><timebase>" + std::to_string(timebase) + "</timebase><ntsc>" + ntsc + "</ntsc></rate>";
}

// Gives the complete definition of a medium; later clips can then point at it with an empty file
// element of the same id. The frame size is fixed at 1280x720, unlike the 1920x1080 a sequence
// falls back to, so the two cannot be mistaken for each other. The defaults make ten seconds: 250
// frames at 25.
std::string fullFile(const std::string& id, const std::string& path, const std::string& name = "clip.mov",
    int duration = 250, int timebase = 25)
{
    return "<file id=\"" + id + "\"><name>" + name + "</name><pathurl>" + path + "</pathurl>" + rate(timebase)
        + "<duration>" + std::to_string(duration)
        + "</duration><media><video><samplecharacteristics><width>1280</width><height>720</height>"
          "</samplecharacteristics></video></media></file>";
}

// The positions are frames at the sequence's rate. No out point is written, so the length has to
// come from end minus start. Whatever belongs to the clip, such as its file, filters, source track
// or enabled flag, is passed in as ready XML.
std::string clip(const std::string& inside, int start, int end, int in = 0)
{
    return "<clipitem><start>" + std::to_string(start) + "</start><end>" + std::to_string(end) + "</end><in>"
        + std::to_string(in) + "</in>" + inside + "</clipitem>";
}

// The head stands where the rate belongs, which lets a test put in a different or unreadable rate.
// No frame size is written.
std::string sequence(const std::string& video, const std::string& audio = "",
    const std::string& head = rate(25), const std::string& name = "Cut")
{
    return "<sequence><name>" + name + "</name>" + head + "<media><video>" + video + "</video><audio>" + audio
        + "</audio></media></sequence>";
}

std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<xmeml version=\"4\">" + body + "</xmeml>";
}

// The enabled flag follows the items, so a reader going from top to bottom learns that a track is
// off after it has met the track's clips.
std::string track(const std::string& items, bool enabled = true)
{
    return "<track>" + items + (enabled ? "" : "<enabled>FALSE</enabled>") + "</track>";
}

// One filter with one parameter, the shape shared by speeds and audio levels. The value is
// inserted without escaping and must already be valid XML text.
std::string effect(const char* id, const char* parameter, const std::string& value)
{
    return std::string("<filter><effect><effectid>") + id + "</effectid><parameter><parameterid>" + parameter
        + "</parameterid><value>" + value + "</value></parameter></effect></filter>";
}

// Passes only when readXml throws FormatError with exactly this message. Another type of exception
// is not caught here and fails the test through the framework. The input is cut to 200 characters
// in failure output, because one caller passes 200,000 nested elements.
void expectFormatError(const std::string& text, const std::string& message)
{
    try {
        readXml(text);
        ADD_FAILURE() << "accepted: " << text.substr(0, 200);
    } catch (const FormatError& error) {
        EXPECT_EQ(error.what(), message) << text.substr(0, 200);
    }
}

// The reader's text is compared character for character, so a change of its wording has to be made
// here too.
const std::string invalid = "Некорректный или пустой таймлайн.";

} // namespace

TEST(Fcp7Reader, NtscRatesAndFrameTimes)
{
    auto timelines = readXml(
        document(sequence(track(clip(fullFile("f1", "file:///a/clip.mov"), 48, 72)), "", rate(24, "true"))));
    ASSERT_EQ(timelines.size(), 1u);
    const EditTimeline& t = timelines[0];
    EXPECT_DOUBLE_EQ(t.fps, 24000.0 / 1001.0);
    ASSERT_EQ(t.lanes.size(), 1u);
    const Shot& shot = t.lanes[0].shots[0];
    // Frame 48 at 24000/1001 frames per second is 48 × 1001 / 24000 = 2.002 seconds. The clip is
    // placed by the sequence's rate, not by the 25 of its file, which would give 1.92 seconds.
    EXPECT_EQ(shot.start, 2'002'000);
    EXPECT_EQ(shot.length, 1'001'000);
    EXPECT_EQ(shot.volume, 0); // a video lane carries no sound of its own
    EXPECT_EQ(shot.medium->path, "file:///a/clip.mov");
    EXPECT_EQ(shot.medium->fps, 25);
    // The file's own length uses the file's rate: 250 frames at 25 are ten seconds.
    EXPECT_EQ(shot.medium->duration, 10'000'000);
    EXPECT_EQ(shot.medium->width, 1280);
    EXPECT_FALSE(shot.medium->file.has_value());
    EXPECT_TRUE(t.warnings.empty());
}

TEST(Fcp7Reader, FileElementsReferredToByIdAreSharedWithinASequence)
{
    // Premiere writes the full file element once and refers to it by id afterwards.
    std::string items = clip(fullFile("f1", "Media/Clip%201.mov", "Clip 1.mov", 500), 0, 25)
        + clip("<file id=\"f1\"/>", 25, 50, 100);
    auto t = readXml(document(sequence(track(items)))).at(0);
    ASSERT_EQ(t.lanes[0].shots.size(), 2u);
    // Both shots must hold the same medium, not two equal ones, since t.media() below counts one
    // medium for the pair.
    EXPECT_EQ(t.lanes[0].shots[0].medium, t.lanes[0].shots[1].medium);
    const Medium& m = *t.lanes[0].shots[1].medium;
    EXPECT_EQ(m.name, "Clip 1.mov");
    EXPECT_EQ(m.duration, 20'000'000);
    EXPECT_EQ(m.height, 720);
    // The in point 100 times 40,000 microseconds per frame. At normal speed it needs no scaling.
    EXPECT_EQ(t.lanes[0].shots[1].source, 4'000'000);
    EXPECT_EQ(t.media().size(), 1u);
}

TEST(Fcp7Reader, TimeRemapSetsSpeedAndWarnsOnce)
{
    // The mixed case is deliberate: other tests write the same id in lower case, and both
    // spellings must be recognised.
    std::string remap = effect("TimeRemap", "speed", "200");
    std::string items
        = clip(fullFile("f1", "a.mov") + remap, 0, 25, 10) + clip("<file id=\"f1\"/>" + remap, 25, 50, 10);
    auto t = readXml(document(sequence(track(items)))).at(0);
    const Shot& shot = t.lanes[0].shots[0];
    // The in point is counted in retimed frames, so it is multiplied by the speed: 10 frames × 2 ×
    // 40,000 = 800,000. The writer does the reverse and halves the in point of a clip at double
    // speed.
    EXPECT_EQ(shot.source, 800'000);
    EXPECT_EQ(shot.span, 2 * shot.length);
    // Two clips are retimed, yet the text appears once, so warnings are gathered without repeats.
    EXPECT_EQ(t.warnings.texts(), std::vector<std::string> { checkSpeedWarning });
}

TEST(Fcp7Reader, PremiereTicksGiveTheSourceWithoutTheSpeed)
{
    // The tick count takes precedence over the in point of 99 and is not scaled by the speed.
    // There are 254016000000 ticks to a second, so the source is 1,000,000; scaling it by the 50
    // percent would give 500,000. The speed still halves the span.
    std::string inside = fullFile("f1", "a.mov") + effect("timeremap", "speed", "50")
        + "<pproTicksIn>254016000000</pproTicksIn>";
    auto t = readXml(document(sequence(track(clip(inside, 0, 25, 99))))).at(0);
    EXPECT_EQ(t.lanes[0].shots[0].source, 1'000'000);
    EXPECT_EQ(t.lanes[0].shots[0].span, 500'000);
}

TEST(Fcp7Reader, AudioLevelsDisabledClipsAndChannels)
{
    std::string level = effect("audiolevels", "level", "0.5");
    std::string audio = track(
        clip(fullFile("f1", "a.mov") + level + "<sourcetrack><trackindex>2</trackindex></sourcetrack>", 0, 25)
        + clip("<file id=\"f1\"/>" + level + "<enabled>FALSE</enabled>", 25, 50)
        + clip("<file id=\"f1\"/>", 50, 75));
    // The video section comes before the audio section in the document, so these clips refer to f1
    // before its full definition appears. Ids must therefore resolve whatever the order.
    std::string video
        = track(clip("<file id=\"f1\"/>", 0, 25) + clip("<file id=\"f1\"/><enabled>FALSE</enabled>", 25, 50));
    auto t = readXml(document(sequence(video, audio))).at(0);
    ASSERT_EQ(t.lanes.size(), 2u);
    EXPECT_FALSE(t.lanes[0].audio);
    EXPECT_EQ(t.lanes[0].shots.size(), 1u); // the disabled video clip is dropped
    ASSERT_EQ(t.lanes[1].shots.size(), 3u);
    EXPECT_EQ(t.lanes[1].shots[0].volume, 0.5);
    EXPECT_EQ(t.lanes[1].shots[0].channel, 2);
    EXPECT_EQ(t.lanes[1].shots[1].volume, 0); // disabled audio stays, muted
    EXPECT_EQ(t.lanes[1].shots[2].volume, 1);
    EXPECT_EQ(t.lanes[1].shots[2].channel, 1);
    // Levels and source channels give no such warning by themselves, as the round trip with a
    // volume of 0.25 on channel 2 shows; here it comes from the disabled clips.
    EXPECT_EQ(t.warnings.texts(), std::vector<std::string> { checkEffectsWarning });
}

TEST(Fcp7Reader, DisabledTracksMuteAudioAndDropVideo)
{
    // The track that is dropped holds the only full definition of f1. The second video track and
    // the audio track still need it, so files have to be collected from disabled tracks as well.
    std::string video
        = track(clip(fullFile("f1", "a.mov"), 0, 25), false) + track(clip("<file id=\"f1\"/>", 0, 25));
    std::string audio = track(clip("<file id=\"f1\"/>", 0, 25), false);
    auto t = readXml(document(sequence(video, audio))).at(0);
    // One video lane is gone, which moves the audio lane to index 1. The audio lane stays and its
    // shot is muted instead, as with a single disabled clip.
    ASSERT_EQ(t.lanes.size(), 2u);
    EXPECT_EQ(t.lanes[1].shots[0].volume, 0);
    EXPECT_TRUE(t.lanes[1].audio);
}

TEST(Fcp7Reader, TransitionsGeneratorsNestedSequencesAndBrokenClipsAreLeftOutWithAWarning)
{
    // This clip has a valid position and a file of its own, and is left out all the same because
    // it contains a sequence.
    std::string nested = "<clipitem><start>25</start><end>50</end>" + fullFile("f2", "b.mov")
        + sequence(track(clip(fullFile("f3", "inner.mov"), 0, 10)), "", rate(25), "Inner") + "</clipitem>";
    // After the first good clip come, in order, a transition without an end, a start of -1 with
    // nothing to derive it from, a clip of zero length, an unknown file id, a clip with no file
    // and the nested sequence. The last clip is sound apart from an effect the reader does not
    // carry, so it is kept and the effect is lost.
    std::string items = clip(fullFile("f1", "a.mov"), 0, 25)
        + "<transitionitem><start>20</start></transitionitem>" + clip("<file id=\"f1\"/>", -1, 40)
        + clip("<file id=\"f1\"/>", 30, 30) + clip("<file id=\"nowhere\"/>", 40, 50) + clip("", 50, 60)
        + nested + clip("<file id=\"f1\"/>" + effect("crossfade", "x", "1"), 60, 70);
    std::string onlyGenerator = track("<generatoritem><name>Title</name></generatoritem>");
    auto timelines = readXml(document(sequence(track(items) + onlyGenerator)));
    ASSERT_EQ(timelines.size(), 1u); // the nested "Inner" sequence is not a timeline of its own
    const EditTimeline& t = timelines[0];
    ASSERT_EQ(t.lanes.size(), 1u); // the generator-only track gives no lane
    ASSERT_EQ(t.lanes[0].shots.size(), 2u);
    // Frame 60 at 25 per second: the second surviving shot is the one with the unknown effect, and
    // it keeps its place although the clips before it fell out.
    EXPECT_EQ(t.lanes[0].shots[1].start, 2'400'000);
    EXPECT_EQ(t.warnings.texts(), std::vector<std::string> { checkEffectsWarning });
}

TEST(Fcp7Reader, DefaultsForMissingSizeRateAndName)
{
    // Written out by hand because sequence() would add a name and a rate.
    std::string text = document("<sequence><media><video>" + track(clip(fullFile("f1", "a.mov"), 0, 30))
        + "</video></media></sequence>");
    auto t = readXml(text).at(0);
    EXPECT_EQ(t.name, "Timeline");
    // The default rate is not borrowed from the file, which says 25, nor is the size below taken
    // from its 1280x720. At 30 frames per second the 30-frame clip lasts exactly one second.
    EXPECT_EQ(t.fps, 30);
    EXPECT_EQ(t.width, 1920);
    EXPECT_EQ(t.height, 1080);
    EXPECT_EQ(t.lanes[0].shots[0].length, 1'000'000);
}

TEST(Fcp7Reader, TwoSequencesGiveTwoTimelinesWithTheirOwnMedia)
{
    std::string one = sequence(track(clip(fullFile("f1", "a.mov"), 0, 25)), "", rate(25), "One");
    // Refers to a file defined in the first sequence: ids are looked up across the document, but
    // each timeline receives its own Medium, so changing one does not touch the other.
    std::string two = sequence(track(clip("<file id=\"f1\"/>", 0, 25)), "", rate(25), "Two");
    std::string empty = sequence(track(""), "", rate(25), "Empty");
    auto timelines = readXml(document(one + empty + two));
    // The sequence with an empty track yields no timeline. Only when none of the sequences yields
    // one does the read fail, as the tests of refused input show.
    ASSERT_EQ(timelines.size(), 2u);
    EXPECT_EQ(timelines[0].name, "One");
    EXPECT_EQ(timelines[1].name, "Two");
    EXPECT_NE(timelines[0].lanes[0].shots[0].medium, timelines[1].lanes[0].shots[0].medium);
}

TEST(Fcp7Reader, RefusesWhatItCannotRead)
{
    std::string good = sequence(track(clip(fullFile("f1", "a.mov"), 0, 25)));
    // An entity declaration is refused in any mixture of upper and lower case, and in the next
    // case even inside a comment. A plain DOCTYPE without one is accepted, which the longer export
    // below relies on.
    expectFormatError("<!DOCTYPE x [<!entity a \"b\">]>" + document(good), "");
    expectFormatError(document("<!-- <!EnTiTy hidden --> " + good), "");
    expectFormatError("<fcpxml>" + good + "</fcpxml>", "Выберите Final Cut Pro 7 XML (.xml).");
    expectFormatError(document(sequence(track(""))), invalid);
    // Timebases of 0 and 241 both lie outside the accepted range, and neither falls back to the
    // default of 30 that applies when a sequence has no rate at all.
    expectFormatError(document(sequence(track(clip(fullFile("f1", "a.mov"), 0, 25)), "", rate(0))), invalid);
    expectFormatError(
        document(sequence(track(clip(fullFile("f1", "a.mov"), 0, 25)), "", rate(241))), invalid);
    expectFormatError(document(sequence(track(clip(fullFile("f1", "a.mov"), 0, 25)), "",
                          "<rate><timebase>abc</timebase></rate>")),
        invalid);
    // A rate consulted on a file counts too, even when the clip has its own.
    expectFormatError(
        document(sequence(track(clip(fullFile("f1", "a.mov", "a", 10, 500) + rate(25), 0, 25)))), invalid);
    // An invariant broken by a shot fails the whole read.
    expectFormatError(document(sequence(track(
                          clip(fullFile("f1", "a.mov") + "<pproTicksIn>-254016</pproTicksIn>", 0, 25)))),
        invalid);
    // An infinite speed fails the whole read, whereas NaN and negative speeds are ignored and the
    // clip plays at normal speed.
    expectFormatError(document(sequence(track(
                          clip(fullFile("f1", "a.mov") + effect("timeremap", "speed", "Infinity"), 0, 25)))),
        "");
    // Not well-formed: the parser's own (non-Russian) message, shown as the generic text.
    EXPECT_THROW(readXml(document(good).substr(0, 80)), FormatError);
}

TEST(Fcp7Reader, HostileNumbersAndNestingEndInAnErrorOrAWarning)
{
    // NaN and negative speeds are not speeds; huge frame counts leave the 64-bit range.
    auto t = readXml(
        document(sequence(track(clip(fullFile("f1", "a.mov") + effect("timeremap", "speed", "NaN"), 0, 25)
            + clip("<file id=\"f1\"/>" + effect("timeremap", "speed", "-50"), 25, 50)))))
                 .at(0);
    // With the speed ignored, the span equals the length, as for a clip without a retime.
    EXPECT_EQ(t.lanes[0].shots[0].span, t.lanes[0].shots[0].length);
    EXPECT_EQ(t.lanes[0].shots[1].span, t.lanes[0].shots[1].length);

    std::string huge = "<clipitem><start>0</start><end>99999999999999999999999</end>"
        + fullFile("f1", "a.mov") + "</clipitem>";
    expectFormatError(
        document(sequence(track(huge))), invalid); // end is not an integer: left out, nothing remains
    // This end still fits in 64 bits as a frame count, but not after multiplication by 40,000
    // microseconds per frame. Unlike the unreadable number above, it reaches the conversion.
    std::string far = "<clipitem><start>0</start><end>9000000000000000000</end>" + fullFile("f1", "a.mov")
        + "</clipitem>";
    expectFormatError(document(sequence(track(far))), invalid);
    // Within the 64-bit range, but a start plus length would leave it.
    std::string late = "<clipitem><start>4000000000000000</start><end>4000000000000025</end>"
        + fullFile("f1", "a.mov") + "</clipitem>";
    expectFormatError(document(sequence(track(late))), invalid);

    // A reader that called itself once per element could run out of stack at this depth. The
    // sequence that follows has an empty track, so the expected outcome is the ordinary refusal of
    // an empty timeline.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<n>";
    for (int i = 0; i < 200000; ++i)
        deep += "</n>";
    expectFormatError(document(deep + sequence(track(""))), invalid);
}

TEST(Fcp7Reader, ReadsAResolveStyleExport)
{
    // Resolve writes "TRUE"/"FALSE" in other spellings, file elements nested in clip items, and sound
    // on audio tracks linked to the video.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xmeml>
<xmeml version="5">
  <project><name>Resolve</name><children>
  <sequence id="seq">
    <name>Timeline 1</name>
    <duration>100</duration>
    <rate><timebase>30</timebase><ntsc>True</ntsc></rate>
    <media>
      <video>
        <format><samplecharacteristics><width>3840</width><height>2160</height></samplecharacteristics></format>
        <track>
          <clipitem id="A">
            <name>Interview</name>
            <rate><timebase>30</timebase><ntsc>True</ntsc></rate>
            <start>0</start><end>60</end><in>30</in><out>90</out>
            <file id="file1">
              <name>Interview &amp; B-roll.mov</name>
              <pathurl>file:///Volumes/Media/Interview%20&amp;%20B-roll.mov</pathurl>
              <rate><timebase>30</timebase><ntsc>True</ntsc></rate>
              <duration>3000</duration>
              <media><video><samplecharacteristics><width>3840</width><height>2160</height></samplecharacteristics></video></media>
            </file>
          </clipitem>
          <enabled>TRUE</enabled>
        </track>
      </video>
      <audio>
        <track>
          <clipitem id="B"><start>0</start><end>60</end><in>30</in><out>90</out><file id="file1"/>
            <sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack></clipitem>
        </track>
      </audio>
    </media>
  </sequence>
  </children></project>
</xmeml>)";
    auto t = readXml(text).at(0);
    // The rate is 30000/1001. Comparing with a tolerance allows the expected value to be written
    // with eight decimals.
    EXPECT_NEAR(t.fps, 29.97002997, 1e-8);
    EXPECT_EQ(t.width, 3840);
    ASSERT_EQ(t.lanes.size(), 2u);
    // The audio clip names the file only by id, and must end up with the medium that the video
    // clip defined.
    EXPECT_EQ(t.lanes[0].shots[0].medium, t.lanes[1].shots[0].medium);
    EXPECT_EQ(t.lanes[0].shots[0].medium->name, "Interview & B-roll.mov");
    // The in point 30 at 30000/1001 frames per second is 30 × 1001 / 30000 = 1.001 seconds.
    EXPECT_EQ(t.lanes[0].shots[0].source, 1'001'000);
    EXPECT_EQ(t.lanes[1].shots[0].volume, 1);
}

namespace {
// Ten seconds at 25 frames per second. A width of 0 stands for a medium with sound only and sets
// the height to 0 as well.
MediumRef makeMedium(const std::string& name, std::int64_t width = 1920)
{
    auto m = std::make_shared<Medium>();
    m->path = "file:///src/" + name;
    m->name = name;
    m->duration = 10'000'000;
    m->width = width;
    m->height = width ? 1080 : 0;
    m->fps = 25;
    return m;
}

// The length is the time taken on the timeline and the span is the stretch of source played in it,
// so span divided by length is the speed: 2,000,000 over 1,000,000 is 200 percent. A volume of 0
// makes a video shot silent, which keeps the writer from adding sound tracks for it.
Shot makeShot(MediumRef m, std::int64_t start, std::int64_t length, std::int64_t source, std::int64_t span,
    double volume = 1, std::int64_t channel = 1)
{
    Shot s;
    s.medium = std::move(m);
    s.start = start;
    s.length = length;
    s.source = source;
    s.span = span;
    s.volume = volume;
    s.channel = channel;
    return s;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // Moves on by one character after a match, so overlapping matches are counted too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(Fcp7Writer, ChannelTracksIdsAndLinks)
{
    auto m = makeMedium("a.mov");
    EditTimeline t("Cut", 25, 1920, 1080,
        { Lane { false,
            { makeShot(m, 0, 1'000'000, 0, 1'000'000),
                makeShot(m, 1'000'000, 1'000'000, 2'000'000, 1'000'000) } } });
    std::string xml = writeXml(t, { { m, "Media/1-a.mov" } });
    // Ids consist of the kind, the track and the shot's place in it, counted from 1. One video
    // lane with sound becomes one video track and two audio tracks, one for each channel, so two
    // shots give six clip items.
    for (const char* id : { "\"v-1-1\"", "\"v-1-2\"", "\"a-1-1\"", "\"a-1-2\"", "\"a-2-1\"", "\"a-2-2\"" })
        EXPECT_EQ(count(xml, std::string("<clipitem id=") + id), 1u) << id;
    // A shot's picture and its two channels each list the whole group, themselves included, which
    // makes three references to every member.
    EXPECT_EQ(count(xml, "<linkclipref>v-1-1</linkclipref>"), 3u);
    EXPECT_EQ(count(xml, "<linkclipref>a-2-2</linkclipref>"), 3u);
    // Two sourcetracks on a-2-*, and each of the six clip items links once to audio track 2.
    EXPECT_EQ(count(xml, "<trackindex>2</trackindex>"), 2u + 6u);
    // The first clip item carries the full definition and the other five refer to it. Defining it
    // again would repeat the id.
    EXPECT_EQ(count(xml, "<file id=\"file-1\">"), 1u);
    EXPECT_EQ(count(xml, "<file id=\"file-1\"/>"), 5u);
    // Normal speed and full volume are written as the absence of a filter.
    EXPECT_EQ(count(xml, "<filter>"), 0u);
}

TEST(Fcp7Writer, ALaneThatIsOffWritesDisabledTracks)
{
    auto m = makeMedium("a.mov");
    EditTimeline t("Cut", 25, 1920, 1080,
        { Lane { false, { makeShot(m, 0, 1'000'000, 0, 1'000'000) } },
            Lane { false, { makeShot(m, 0, 1'000'000, 0, 1'000'000) } } });
    // Being off belongs to the lane and not to its shots, so it is set after construction and has
    // to reach each track written for that lane.
    t.lanes[1].enabled = false;
    const std::string xml = writeXml(t, { { m, "Media/1-a.mov" } });
    // Video 2 and the two channel tracks of its sound are off; video 1 and its sound are on.
    EXPECT_EQ(count(xml, "<enabled>FALSE</enabled>"), 3u);
    const auto back = readXml(xml).at(0);
    std::size_t videoShots = 0;
    for (const Lane& lane : back.lanes)
        if (!lane.audio) videoShots += lane.shots.size();
    EXPECT_EQ(videoShots, 1u) << "the hidden lane's picture is not shown by the editor that reads it";
    std::size_t sounding = 0;
    for (const Lane& lane : back.lanes)
        for (const Shot& shot : lane.shots)
            if (lane.audio && shot.volume > 0) ++sounding;
    // The two are the left-on lane's channel tracks. The other lane's sound is read back too, but
    // with volume 0, whereas its picture is dropped.
    EXPECT_EQ(sounding, 2u) << "only the sound of the lane that is on";
}

TEST(Fcp7Writer, SilentVideoRetimeLevelsAndAudioOnlyMedia)
{
    auto video = makeMedium("v.mov");
    auto sound = makeMedium("s.wav", 0);
    // The first video shot starts 10 frames into its source and plays 50 frames in 25, a speed of
    // 2. The second has a speed of 1.0005, close enough to 1 to be written as normal.
    EditTimeline t("Cut", 25, 1920, 1080,
        { Lane { false,
              { makeShot(video, 0, 1'000'000, 400'000, 2'000'000, 0),
                  makeShot(video, 1'000'000, 1'000'000, 0, 1'000'500, 0) } },
            Lane { true,
                { makeShot(sound, 0, 1'000'000, 0, 1'000'000, 0.5, 2),
                    makeShot(sound, 1'000'000, 1'000'000, 0, 1'000'000) } } });
    std::string xml = writeXml(t, { { video, "Media/1-v.mov" }, { sound, "Media/2-s.wav" } });
    EXPECT_EQ(count(xml, "<clipitem id=\"a-"), 2u); // silent video adds no channel tracks
    EXPECT_EQ(count(xml, "<value>200.0</value>"), 1u); // speed 1.0005 is not retimed
    EXPECT_EQ(count(xml, "<effectid>timeremap</effectid>"), 1u);
    EXPECT_NE(xml.find("<in>5</in>"), std::string::npos); // 10 source frames halved
    // The out point is counted in retimed frames like the in point: 5 plus the 25 frames the shot
    // takes on the timeline.
    EXPECT_NE(xml.find("<out>30</out>"), std::string::npos);
    // The line break and the indentation are part of the match, so a change in the writer's layout
    // breaks this check even if the values stay right.
    EXPECT_NE(xml.find("<in>0</in>\n            <out>25</out>"), std::string::npos);
    EXPECT_EQ(count(xml, "<value>0.5</value>"), 1u);
    EXPECT_EQ(count(xml, "<effectid>audiolevels</effectid>"), 1u);
    EXPECT_NE(xml.find("<trackindex>2</trackindex>"), std::string::npos);
    // If the element were absent, find would return npos and substr would throw, which also fails
    // the test.
    std::string soundFile = xml.substr(xml.find("<file id=\"file-2\">"));
    soundFile = soundFile.substr(0, soundFile.find("</file>"));
    EXPECT_EQ(soundFile.find("<video>"), std::string::npos);
    EXPECT_NE(soundFile.find("<samplerate>48000</samplerate>"), std::string::npos);
    // The ticks hold the unscaled source position: 0.4 seconds × 254016000000. The reader takes it
    // as it is, without applying the speed.
    EXPECT_NE(xml.find("<pproTicksIn>101606400000</pproTicksIn>"), std::string::npos);
}

TEST(Fcp7Writer, RatesEscapingPathsAndLayout)
{
    auto m = makeMedium("Tom & \"Jerry\" <1> Ёж.mov");
    m->fps = 24000.0 / 1001.0;
    EditTimeline t(
        "A & B <cut>", 24, 1920, 1080, { Lane { false, { makeShot(m, 0, 1'000'000, 0, 1'000'000, 0) } } });
    std::string xml = writeXml(t, { { m, "Media/1-Tom & \"Jerry\" <1> Ёж.mov" } });
    // Searching backwards from position 0 can match only at the very start, so this compares the
    // whole opening of the document, indentation included.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml "
                        "version=\"5\">\n  <sequence id=\"sequence-1\">\n    <name>A &amp; B "
                        "&lt;cut&gt;</name>\n    <duration>24</duration>\n    <rate>\n      "
                        "<timebase>24</timebase>\n      <ntsc>FALSE</ntsc>\n    </rate>\n",
                  0),
        0u)
        << xml.substr(0, 400);
    // The file has a rate of its own: 24000/1001 is written as timebase 24 with the ntsc flag,
    // while the sequence stays at a plain 24.
    EXPECT_NE(xml.find("<timebase>24</timebase>\n              <ntsc>TRUE</ntsc>"), std::string::npos);
    // Percent encoding comes first, on the UTF-8 bytes, so Ё becomes %D0%81. The ampersand is left
    // by that step and is then escaped for XML.
    EXPECT_NE(xml.find("<pathurl>Media/1-Tom%20&amp;%20%22Jerry%22%20%3C1%3E%20%D0%81%D0%B6.mov</pathurl>"),
        std::string::npos);

    auto back = readXml(xml).at(0);
    EXPECT_EQ(back.name, t.name);
    EXPECT_EQ(back.lanes[0].shots[0].medium->name, m->name);
    // The name keeps its quotes and angle brackets, but fileName puts an underscore in place of
    // each. The ampersand and the Cyrillic letters come through unchanged.
    EXPECT_EQ(fileName(back.lanes[0].shots[0].medium->path), "1-Tom & _Jerry_ _1_ Ёж.mov");
}

TEST(Fcp7RoundTrip, VideoLanesComeBackWithTheirSoundAsTwoChannelLanes)
{
    auto a = makeMedium("a.mov");
    auto b = makeMedium("b.mov");
    auto music = makeMedium("music.wav", 0);
    EditTimeline t("Round trip", 25, 1920, 1080,
        { Lane { false,
              { makeShot(a, 0, 2'000'000, 1'000'000, 4'000'000, 0.8),
                  makeShot(b, 2'000'000, 1'000'000, 0, 1'000'000) } },
            Lane { true, { makeShot(music, 0, 3'000'000, 0, 3'000'000, 0.25, 2) } } });
    std::string xml
        = writeXml(t, { { a, "Media/1-a.mov" }, { b, "Media/2-b.mov" }, { music, "Media/3-music.wav" } });
    auto back = readXml(xml);
    ASSERT_EQ(back.size(), 1u);
    const EditTimeline& r = back[0];
    // One video lane with sound and one audio lane become four: the picture, the music, then the
    // two channels of the video's sound. The timeline's own audio lanes come before the channel
    // lanes.
    ASSERT_EQ(r.lanes.size(), 4u);
    EXPECT_FALSE(r.lanes[0].audio);
    ASSERT_EQ(r.lanes[0].shots.size(), 2u);
    EXPECT_EQ(r.lanes[0].shots[0].span, 4'000'000);
    EXPECT_EQ(r.lanes[0].shots[0].source, 1'000'000);
    EXPECT_EQ(r.lanes[0].shots[0].volume, 0);
    EXPECT_EQ(r.lanes[1].shots[0].volume, 0.25);
    EXPECT_EQ(r.lanes[1].shots[0].channel, 2);
    for (int lane : { 2, 3 }) {
        ASSERT_TRUE(r.lanes[lane].audio);
        ASSERT_EQ(r.lanes[lane].shots.size(), 2u);
        // Lanes 2 and 3 hold channels 1 and 2.
        EXPECT_EQ(r.lanes[lane].shots[0].channel, lane - 1);
        EXPECT_EQ(r.lanes[lane].shots[0].volume, 0.8);
        EXPECT_EQ(r.lanes[lane].shots[0].span, 4'000'000);
        EXPECT_EQ(r.lanes[lane].shots[1].volume, 1);
    }
    EXPECT_EQ(r.lanes[0].shots[0].medium, r.lanes[2].shots[0].medium);
    EXPECT_EQ(r.lanes[0].shots[0].medium->path, "Media/1-a.mov");
    EXPECT_EQ(r.warnings.texts(), std::vector<std::string> { checkSpeedWarning });
}

TEST(Fcp7RoundTrip, RatesNeitherWholeNorNtscKeepEveryCutInPlace)
{
    // A file stores a rate as a whole timebase and an ntsc flag, so 29.87 cannot be kept exactly.
    // Frames therefore have to be counted at the rate written: 600 seconds counted at 29.87 are
    // 17,922 frames, which read at 30 would land at 597.4 seconds, far beyond the one frame
    // allowed. The late cut makes such drift visible.
    for (double fps : { 29.87, 12.5, 23.976, 25.0 }) {
        auto m = makeMedium("a.mov");
        m->fps = fps;
        m->duration = 700'000'000;
        EditTimeline t("Rates", fps, 1920, 1080,
            { Lane { false,
                { makeShot(m, 0, 10'000'000, 0, 10'000'000, 1),
                    makeShot(m, 600'000'000, 20'000'000, 300'000'000, 20'000'000, 1) } } });
        auto back = readXml(writeXml(t, { { m, "Media/1-a.mov" } })).at(0);
        const Shot& late = back.lanes[0].shots.at(1);
        // One frame of the rate read back is the most a cut may move.
        const double frame = 1'000'000.0 / back.fps;
        EXPECT_NEAR(double(late.start), 600'000'000.0, frame) << fps;
        EXPECT_NEAR(double(late.source), 300'000'000.0, frame) << fps;
        EXPECT_NEAR(double(late.start + late.length), 620'000'000.0, frame) << fps;
    }
}

TEST(Fcp7Writer, WritesOnlyCharactersXmlAllows)
{
    // A hex escape takes in all hex digits that follow it, so the character after each one here
    // must not be such a digit.
    auto m = makeMedium("bell\x07 and\ttab\x01.mov");
    EditTimeline t("Cut \x1f with \xEF\xBF\xBF marks", 25, 1920, 1080,
        { Lane { false, { makeShot(m, 0, 1'000'000, 0, 1'000'000, 1) } } });
    const std::string xml = writeXml(t, { { m, "Media/1-bell.mov" } });
    // Qt's reader checks every character against XML 1.0, as the editors' readers do.
    QXmlStreamReader strict(QByteArray::fromStdString(xml));
    // The reader also reports its end after an error, so the loop stops at the first character it
    // refuses.
    while (!strict.atEnd())
        strict.readNext();
    EXPECT_FALSE(strict.hasError()) << strict.errorString().toStdString();
    for (char c = 1; c < 0x20; ++c)
        if (c != '\t' && c != '\n' && c != '\r') EXPECT_EQ(xml.find(c), std::string::npos) << int(c);
    EXPECT_EQ(xml.find("\xEF\xBF\xBF"), std::string::npos);
    auto back = readXml(xml).at(0);
    EXPECT_EQ(back.lanes[0].shots[0].medium->name, "bell and\ttab.mov");
    // The forbidden characters are removed and not replaced, which leaves the spaces on both sides
    // of them next to each other. The tab in the medium's name is allowed and stays.
    EXPECT_EQ(back.name, "Cut  with  marks");
}

TEST(Fcp7Reader, ClipsBesideTransitionsKeepTheCutsTheEditorShowed)
{
    // The alignment tells where the cut lies within the transition: in its middle, at its start or
    // at its end.
    auto dissolve = [](int start, int end, const char* alignment) {
        return "<transitionitem><start>" + std::to_string(start) + "</start><end>" + std::to_string(end)
            + "</end><alignment>" + alignment + "</alignment><effect><name>Cross Dissolve</name></effect>"
            + "</transitionitem>";
    };
    // Takes an out point, unlike clip(), because an edge of -1 must be worked out from the
    // neighbouring transition or from the clip's own in and out. The file is long enough, at 1000
    // frames, for the in and out points used here.
    auto edge = [](int start, int end, int in, int out) {
        return "<clipitem><start>" + std::to_string(start) + "</start><end>" + std::to_string(end)
            + "</end><in>" + std::to_string(in) + "</in><out>" + std::to_string(out) + "</out>"
            + fullFile("f1", "a.mov", "a.mov", 1000) + "</clipitem>";
    };
    // A | centred | B | start-aligned | C | end-aligned | D, then a clip with only its own length and
    // one that says nothing about where it starts.
    const std::string items = edge(0, -1, 0, 50) + dissolve(40, 60, "center") + edge(-1, -1, 100, 150)
        + dissolve(100, 110, "start") + edge(-1, -1, 200, 260) + dissolve(150, 160, "end")
        + edge(-1, 200, 0, 40) + edge(-1, 300, 500, 525) + "<clipitem><start>-1</start><end>400</end>"
        + fullFile("f1", "a.mov") + "</clipitem>";
    auto t = readXml(document(sequence(track(items)))).at(0);
    ASSERT_EQ(t.lanes.size(), 1u);
    const auto& shots = t.lanes[0].shots;
    ASSERT_EQ(shots.size(), 5u);
    const std::int64_t frame = 40'000;
    // The cuts come from the transitions: the middle of 40 to 60 is 50, the start of 100 to 110 is
    // 100, and the end of 150 to 160 is 160. The fifth clip has no transition beside it, so its
    // start is its end minus its own length, 300 - 25 = 275. The sixth has no in or out either and
    // is left out.
    const std::pair<std::int64_t, std::int64_t> bounds[]
        = { { 0, 50 }, { 50, 100 }, { 100, 160 }, { 160, 200 }, { 275, 300 } };
    const std::int64_t sources[] = { 0, 100, 200, 0, 500 };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(shots[i].start, bounds[i].first * frame) << i;
        EXPECT_EQ(shots[i].start + shots[i].length, bounds[i].second * frame) << i;
        EXPECT_EQ(shots[i].source, sources[i] * frame) << i;
        EXPECT_EQ(shots[i].span, shots[i].length) << i;
    }
    // Each dissolve leads into the clip after it, its sides measured from the cut it keeps: ten
    // frames each side when centred, all after a cut at its start. The one ending at its cut would
    // need D's source before its first frame: there is none, so none is kept.
    const std::pair<std::int64_t, std::int64_t> sides[] = { { 10, 10 }, { 0, 10 } };
    EXPECT_FALSE(shots[3].transitionIn);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(shots[i + 1].transitionIn) << i;
        EXPECT_EQ(shots[i + 1].transitionIn->before, sides[i].first * frame) << i;
        EXPECT_EQ(shots[i + 1].transitionIn->after, sides[i].second * frame) << i;
    }
    EXPECT_FALSE(shots[0].transitionIn);
    EXPECT_EQ(t.losses.count(Loss::transition) + t.losses.count(Loss::wipe), 0) << "dissolves play as themselves";
}

TEST(Fcp7Reader, AStillHeldAtSpeedZeroAndColourMattesAndSlugsAreShotsOfTheirKind)
{
    // As Resolve writes a PNG: retimed to 0 from frame 86400 of a day-long file.
    const std::string still = "<clipitem><start>0</start><end>75</end><in>86400</in><out>86475</out>"
        + fullFile("f1", "file:///cards/Title%20card.png", "Title card.png", 2160000)
        + effect("timeremap", "speed", "0") + "</clipitem>";
    const std::string matte = R"(<generatoritem><name>Teal</name><start>75</start><end>100</end><in>0</in><out>25</out>
        <effect><name>Color</name><effectid>Color</effectid><effectcategory>Matte</effectcategory><effecttype>generator</effecttype>
        <parameter><parameterid>color</parameterid><value><alpha>255</alpha><red>0</red><green>128</green><blue>128</blue></value></parameter>
        </effect></generatoritem>)";
    const std::string slug = R"(<generatoritem><name>Slug</name><start>100</start><end>125</end>
        <effect><name>Slug</name><effectid>slug</effectid><effecttype>generator</effecttype></effect></generatoritem>)";
    const std::string bars = R"(<generatoritem><start>125</start><end>150</end>
        <effect><effectid>Bars and Tone (NTSC)</effectid></effect></generatoritem>)";
    const EditTimeline t = readXml(document(sequence(track(still + matte + slug + bars)))).front();
    ASSERT_EQ(t.lanes.size(), 1u);
    const auto& shots = t.lanes[0].shots;
    ASSERT_EQ(shots.size(), 3u) << "bars are not carried";
    EXPECT_EQ(t.warnings.texts(), std::vector<std::string> { checkEffectsWarning }) << "the bars, not the still's speed";
    EXPECT_EQ(shots[0].medium->kind, MediumKind::still);
    EXPECT_EQ(shots[0].source, 0);
    EXPECT_EQ(shots[0].span, shots[0].length);
    EXPECT_EQ(shots[0].length, 3'000'000);
    EXPECT_EQ(shots[1].medium->kind, MediumKind::colour);
    // The colour is packed as red, green, blue and alpha from the highest byte down, so 0, 128,
    // 128 and 255 give 008080ff. The slug below carries no colour and becomes opaque black.
    EXPECT_EQ(shots[1].medium->colour, 0x008080ffu);
    EXPECT_EQ(shots[1].medium->name, "Teal");
    EXPECT_EQ(shots[1].start, 3'000'000);
    EXPECT_EQ(shots[2].medium->colour, 0x000000ffu);
    EXPECT_EQ(shots[2].length, 1'000'000);
}

TEST(Fcp7RoundTrip, AStillAndAColourMatteComeBackAsTheyWere)
{
    auto still = makeMedium("logo.png");
    still->kind = MediumKind::still;
    // A still has neither a length nor a rate of its own, so the writer must cope with zeros here
    // without dividing by them.
    still->duration = 0;
    still->fps = 0;
    auto colour = std::make_shared<Medium>();
    colour->kind = MediumKind::colour;
    // The four bytes differ from one another, so a swapped channel or a lost alpha would show in
    // the comparison below.
    colour->colour = 0xc0402080;
    colour->name = colour->path = "Rust";
    EditTimeline timeline("Kinds", 25, 1920, 1080,
        { Lane { false, { makeShot(still, 0, 2'000'000, 0, 2'000'000), makeShot(colour, 2'000'000, 1'000'000, 0, 1'000'000) } } });
    // With an empty list of paths, neither the still nor the colour has an entry, and both must
    // still be written.
    const std::string written = writeXml(timeline, {});
    EXPECT_EQ(count(written, "<generatoritem"), 1u);
    EXPECT_EQ(count(written, "<audio><track>"), 0u) << "neither has sound";
    const EditTimeline read = readXml(written).front();
    // Both shots have the default volume of 1, yet a single lane comes back: no channel lanes are
    // made for kinds without sound.
    ASSERT_EQ(read.lanes.size(), 1u);
    const auto& shots = read.lanes[0].shots;
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].medium->kind, MediumKind::still);
    EXPECT_EQ(shots[0].length, 2'000'000);
    EXPECT_EQ(shots[1].medium->kind, MediumKind::colour);
    EXPECT_EQ(shots[1].medium->colour, 0xc0402080u);
    EXPECT_EQ(shots[1].length, 1'000'000);
    EXPECT_TRUE(read.warnings.empty());
}

TEST(Fcp7Transitions, DissolvesDipsAndCrossFadesAreWrittenAsPremiereWritesThemAndReadBack)
{
    auto a = makeMedium("a.mov"), b = makeMedium("b.mov"), c = makeMedium("c.mov"), music = makeMedium("m.wav", 0);
    // The source starts at 2,000,000, which leaves material before the cut for the 400,000 the
    // dissolve needs there. A dissolve that reaches before a source's first frame would not be
    // kept on reading. The volume of 0 keeps sound tracks out, so two lanes come back.
    Shot second = makeShot(b, 2'000'000, 2'000'000, 2'000'000, 2'000'000, 0);
    second.transitionIn = Transition { TransitionKind::dissolve, 400'000, 400'000 };
    Shot third = makeShot(c, 4'000'000, 2'000'000, 2'000'000, 2'000'000, 0);
    // Nothing lies before the cut, which is why this one is written with start alignment. The
    // colour is white, not the default, so losing it would make the comparison fail.
    third.transitionIn = Transition { TransitionKind::dip, 0, 800'000, 0xffffffff };
    Shot fading = makeShot(music, 2'000'000, 2'000'000, 3'000'000, 2'000'000);
    fading.transitionIn = Transition { TransitionKind::dissolve, 200'000, 200'000, 0x000000ff, FadeCurve::equalPower };
    EditTimeline t("Dissolves", 25, 1920, 1080,
        { Lane { false, { makeShot(a, 0, 2'000'000, 1'000'000, 2'000'000, 0), second, third } },
            Lane { true, { makeShot(music, 0, 2'000'000, 1'000'000, 2'000'000), fading } } });
    const std::string xml = writeXml(t, { { a, "Media/a.mov" }, { b, "Media/b.mov" }, { c, "Media/c.mov" }, { music, "Media/m.wav" } });
    for (const char* written : { "<name>Cross Dissolve</name>", "<name>Dip to Color Dissolve</name>",
             "<name>Cross Fade (+3dB)</name>", "<alignment>start</alignment>" })
        EXPECT_NE(xml.find(written), std::string::npos) << written;

    const EditTimeline back = readXml(xml).at(0);
    ASSERT_EQ(back.lanes.size(), 2u);
    // The whole transition is compared, so kind, lengths, colour and curve must all survive. The
    // lengths are whole frames at 25 per second, 400,000 being 10 of them, so no rounding gets in
    // the way.
    EXPECT_EQ(back.lanes[0].shots.at(1).transitionIn, second.transitionIn);
    EXPECT_EQ(back.lanes[0].shots.at(2).transitionIn, third.transitionIn);
    EXPECT_EQ(back.lanes[1].shots.at(1).transitionIn, fading.transitionIn);
    EXPECT_EQ(back.lanes[0].shots[1].start, 2'000'000) << "the cut stays";
}

// Fades as Premiere writes them: a Cross Dissolve from black before a clip and to black after it (a
// cross fade on sound); a dissolve on the clip's cut takes the place of its fade there.
TEST(Fcp7Transitions, FadesAreTransitionsFromAndToBlackAsPremiereWritesThemAndReadBack)
{
    auto a = makeMedium("a.mov"), b = makeMedium("b.mov");
    Shot first = makeShot(a, 1'000'000, 2'000'000, 1'000'000, 2'000'000, 1);
    first.fadeIn = Fade { 400'000 };
    Shot second = makeShot(b, 3'000'000, 2'000'000, 2'000'000, 2'000'000, 1);
    second.fadeOut = Fade { 480'000, FadeCurve::equalPower };
    EditTimeline t("Fades", 25, 1920, 1080, { Lane { false, { first, second } } });
    const std::string xml = writeXml(t, { { a, "Media/a.mov" }, { b, "Media/b.mov" } });
    // Each fade's bounds, as the transition item writes them.
    const auto bounds = [&](const char* alignment) {
        // Looks at the first transition with this alignment, goes back to where its item opens and
        // strips the whitespace, so the comparison does not depend on indentation.
        const std::size_t at = xml.find(std::string("<alignment>") + alignment + "</alignment>");
        if (at == std::string::npos) return std::string();
        const std::size_t from = xml.rfind("<transitionitem>", at);
        std::string item = xml.substr(from, at - from);
        item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }), item.end());
        return item;
    };
    // The shot starts at one second, frame 25, and its fade of 400,000 lasts 10 frames. The other
    // shot ends at five seconds, frame 125, and its fade of 480,000 covers the last 12, from 113.
    EXPECT_EQ(bounds("start-black"), "<transitionitem><start>25</start><end>35</end>");
    EXPECT_EQ(bounds("end-black"), "<transitionitem><start>113</start><end>125</end>");
    EXPECT_NE(xml.find("<name>Cross Fade (+3dB)</name>"), std::string::npos);

    const EditTimeline back = readXml(xml).at(0);
    // The shots have sound, so the fades must come back on the channel lanes as well as on the
    // picture.
    for (const Lane& lane : back.lanes) {
        SCOPED_TRACE(lane.audio ? "sound" : "picture");
        ASSERT_EQ(lane.shots.size(), 2u);
        EXPECT_EQ(lane.shots[0].fadeIn.length, 400'000);
        EXPECT_EQ(lane.shots[0].fadeOut.length, 0);
        EXPECT_EQ(lane.shots[1].fadeOut.length, 480'000);
        EXPECT_FALSE(lane.shots[0].transitionIn) << "a fade is no transition";
        // The fades must not move the outer edges: the first shot still starts at one second and
        // the last still ends at five.
        EXPECT_EQ(lane.shots[0].start, 1'000'000);
        EXPECT_EQ(lane.shots[1].start + lane.shots[1].length, 5'000'000);
    }
    EXPECT_TRUE(back.losses.empty());
}
