/*
 * Checks that an edit timeline written as a native JSON manifest reads back equal, and that the
 * reader refuses manifests it cannot use. The writing tests build timelines from small helper
 * media and shots, pass them through writeNative or composeNative, and give the parsed text to
 * readNative. writeNative is awaited and takes sizes and hashes from the media files unless they
 * are handed to it, while composeNative gets them as an argument, so its tests name files that
 * need not exist. The reading tests start from one literal manifest and edit a fresh copy for each
 * case. Times are whole microseconds, and media are shared pointers, so comparing two of them asks
 * whether they are the same object.
 */
#include "core/errors.h"
#include "core/json.h"
#include "interchange/native_project.h"
#include "interchange/native_writer.h"

#include "async.h"
#include "temp_folder.h"

#include <functional>
#include <gtest/gtest.h>

using namespace reelwick;
using reelwick::testing::await;
using reelwick::testing::TempFolder;

namespace {

// The path set here is where the medium came from; the path in a manifest is taken from the
// MediaPaths given to the writer. Without a file argument the medium has no file on disk, which
// suits colours and the test of missing files. The duration of 8'000'000 is eight seconds.
MediumRef medium(const std::string& name, const std::optional<std::string>& file = std::nullopt)
{
    auto m = std::make_shared<Medium>();
    m->path = "file:///src/" + name;
    m->name = name;
    m->duration = 8'000'000;
    m->width = 1280;
    m->height = 720;
    m->fps = 25;
    m->file = file;
    return m;
}

// The span is twice the length, so a shot plays its source at double speed: a length of 500'000
// uses 1'000'000 of source. Keeping the two unequal lets a test notice when one is stored in place
// of the other.
Shot shot(MediumRef m, std::int64_t start, std::int64_t length, double volume = 1, std::int64_t channel = 1)
{
    Shot s;
    s.medium = std::move(m);
    s.start = start;
    s.length = length;
    s.source = 1'000'000;
    s.span = length * 2;
    s.volume = volume;
    s.channel = channel;
    return s;
}

// Stand for SHA-256 digests, which are 64 lower-case hex digits. The reader checks this form, so a
// text of another length or in upper case is refused.
const std::string hashA(64, 'a');
const std::string hashB(64, 'b');

// A small valid manifest that tests change one thing at a time.
Json manifest()
{
    // The raw string is broken twice to splice in the hashes. The ids 7 and 3 are neither in order
    // nor equal to list positions, so a reader that took an id for an index would fail. Asset 7 is
    // used by the clip and asset 3 by the original take-1 alone, which the tests of unused assets
    // rely on.
    return readJson(
        R"({"format":"studio.reelwick.project","version":1,"timeUnit":"microseconds","name":"P","fps":25.0,
        "width":1920,"height":1080,"grade":[0.1,0.2,0,0],"project":{"post":"x"},"warnings":["w"],
        "assets":[{"id":7,"path":"Media/clip 1.mov","name":"clip 1.mov","duration":5000000,"width":1920,"height":1080,
        "fps":25.0,"bytes":10,"sha256":")"
        + hashA + R"("},{"id":3,"path":"Media/b.mov","name":"b","duration":1,"width":0,
        "height":0,"fps":30,"bytes":1,"sha256":")"
        + hashB + R"("}],"originals":{"take-1":3},
        "tracks":[{"type":"video","clips":[{"asset":7,"start":0,"length":1000000,"source":0,"span":1000000,"volume":1.0,"channel":1}]},
        {"type":"audio","clips":[]}]})");
}

// Passes when readNative throws a FormatError with exactly this message. ADD_FAILURE does not end
// the test, so the cases that follow still run, and an exception of another type escapes and fails
// the test as a whole.
void expectRefused(const Json& value, const std::string& message, const std::string& what)
{
    try {
        readNative(value);
        ADD_FAILURE() << "accepted: " << what;
    } catch (const FormatError& error) {
        // One side is a std::string, so this compares the texts and not two character pointers.
        EXPECT_EQ(error.what(), message) << what;
    }
}

} // namespace

TEST(NativeProject, WriteThenReadKeepsEverything)
{
    TempFolder folder;
    // Real files are needed here, because the writer reads size and hash from them. The four bytes
    // AAAA give the bytes value of 4 and the digest expected below.
    auto a = medium("a.mov", folder.write("a.mov", "AAAA").toStdString());
    auto take = medium("take.mov", folder.write("take.mov", "T").toStdString());
    auto b = medium("b.wav", folder.write("b.wav", "BB").toStdString());
    // The name holds non-ASCII text and the rate has no short decimal form, so both show whether
    // UTF-8 and doubles survive the trip. The lanes cover a picture lane, an empty sound lane and
    // a sound lane whose shot has volume 0.
    EditTimeline t("Проект «1»", 29.97002997002997, 1920, 1080,
        { Lane { false, { shot(a, 0, 1'000'000), shot(b, 1'000'000, 500'000, 0.5, 2) } }, Lane { true, {} },
            Lane { true, { shot(a, 0, 2'000'000, 0) } } });
    t.lanes[2].enabled = false; // a muted audio lane
    t.grade = Grade { 0.2, 0.1, -0.3, 0.55 };
    // The keys are out of alphabetical order on purpose: the text check and the writeJson
    // comparison below both fail if anything sorts them. The warnings and originals that follow
    // are also added out of order, for the same reason.
    t.project = readJson(R"({"zeta":1,"alpha":{"post":"text"},"assembly":[1,2]})");
    t.warnings.add("second");
    t.warnings.add("first");
    t.originals.set("take-1", take);
    t.originals.set("a", a);
    MediaPaths paths { { a, "Media/1-a.mov" }, { b, "Media/2-b.wav" }, { take, "Media/3-take.mov" } };

    // The last argument gives b a size of 99 although its file holds two bytes, so the written
    // number tells which of the two was used.
    std::string text = await(writeNative(t, paths, { { b, StoredFile { 99, hashB } } }));
    Json written = readJson(text);
    // Position 0 means the manifest starts with exactly this text, which fixes the order of the
    // leading keys, the compact form without spaces and the digits of the frame rate.
    EXPECT_EQ(
        text.find(
            R"({"format":"studio.reelwick.project","version":1,"timeUnit":"microseconds","name":"Проект «1»","fps":29.97002997002997,)"),
        0u);
    // The manifest puts light before contrast, while the Grade initialiser above takes contrast
    // first. So Grade { 0.2, 0.1, ... } is written as [0.1,0.2, ...], and changing either order
    // alone breaks saved projects.
    EXPECT_NE(
        text.find(
            R"("grade":[0.1,0.2,-0.3,0.55],"project":{"zeta":1,"alpha":{"post":"text"},"assembly":[1,2]})"),
        std::string::npos);
    EXPECT_EQ(written["assets"][0]["bytes"], 4);
    EXPECT_EQ(
        written["assets"][0]["sha256"], "63c1dd951ffedf6f7fd968ad4efa39b8ed584f162f46e715114ee184f8de9201");
    EXPECT_EQ(written["assets"][1]["bytes"], 99); // from the cache, not the file
    EXPECT_EQ(written["assets"][2]["path"], "Media/3-take.mov"); // an original only, after the media of shots
    // Originals refer to assets by id, and the writer's ids here match the places in the list: the
    // take is third and gets 2, while a is first and gets 0.
    EXPECT_EQ(written["originals"], readJson(R"({"take-1":2,"a":0})"));
    EXPECT_EQ(written["tracks"][0]["clips"][1]["volume"].dump(), "0.5");
    // Comparing the dumped text makes the fraction count: a volume written as 0 would equal 0.0 as
    // a number but fails here.
    EXPECT_EQ(written["tracks"][2]["clips"][0]["volume"].dump(), "0.0");
    EXPECT_FALSE(written["tracks"][0].contains("enabled")) << "only a lane that is off says so";
    EXPECT_EQ(written["tracks"][2]["enabled"], false);

    EditTimeline r = readNative(written);
    EXPECT_EQ(r.name, t.name);
    EXPECT_EQ(r.fps, t.fps);
    EXPECT_EQ(r.grade, t.grade);
    EXPECT_EQ(writeJson(r.project), writeJson(t.project));
    EXPECT_EQ(r.warnings.texts(), t.warnings.texts());
    ASSERT_EQ(r.lanes.size(), 3u);
    EXPECT_TRUE(r.lanes[1].shots.empty());
    EXPECT_TRUE(r.lanes[0].enabled);
    EXPECT_FALSE(r.lanes[2].enabled);
    // Reuses the parsed manifest to show that the switch has to be a boolean. The timeline r has
    // already been read, so this edit does not touch the checks that follow.
    written["tracks"][2]["enabled"] = "no";
    EXPECT_THROW(readNative(written), FormatError);
    EXPECT_EQ(r.lanes[0].shots[1].channel, 2);
    EXPECT_EQ(r.lanes[0].shots[1].span, 1'000'000);
    // Pointer equality: both clips name the same asset, and the reader has to give them one shared
    // medium rather than two equal copies.
    EXPECT_EQ(r.lanes[0].shots[0].medium, r.lanes[2].shots[0].medium);
    ASSERT_EQ(r.originals.size(), 2u);
    EXPECT_EQ(r.originals.begin()->first, "take-1");
    EXPECT_EQ(*r.originals.find("a"), r.lanes[0].shots[0].medium);
    EXPECT_EQ(r.allMedia().size(), 3u);
    // A manifest holds package paths, not places on disk, so reading it leaves the file unset for
    // the caller to fill in.
    EXPECT_FALSE(r.allMedia()[0]->file.has_value());
    EXPECT_EQ(r.allMedia()[2]->path, "Media/3-take.mov");
}

TEST(NativeProject, EveryKindOfMediumIsReadBackAndAVideoIsWrittenAsBefore)
{
    auto video = medium("clip.mov", "/src/clip.mov");
    auto still = medium("logo.png", "/src/logo.png");
    still->kind = MediumKind::still;
    auto colour = medium("Slug");
    colour->kind = MediumKind::colour;
    // Colours are packed as red, green, blue, alpha, one byte each. Red is zero here, so a text
    // form that dropped leading zeros would come out too short for the reader, which refuses a
    // colour of six digits.
    colour->colour = 0x00ff7f40;
    auto plates = medium("plate", "/src/plate.%04d.exr");
    plates->kind = MediumKind::sequence;
    plates->firstFrame = 1001;
    plates->frameCount = 48;
    auto sound = medium("vo.wav", "/src/vo.wav");
    sound->kind = MediumKind::sound;
    EditTimeline timeline("Kinds", 25, 1280, 720,
        { Lane { false, { shot(video, 0, 1'000'000), shot(still, 1'000'000, 1'000'000), shot(colour, 2'000'000, 1'000'000),
                            shot(plates, 3'000'000, 1'000'000) } },
            Lane { true, { shot(sound, 0, 1'000'000) } } });
    // The colour is left out because it has no file to store. The sequence sits in a folder of its
    // own under Media, which the reader demands of a sequence and refuses for other media.
    MediaPaths paths { { video, "Media/clip.mov" }, { still, "Media/logo.png" }, { plates, "Media/plate/plate.%04d.exr" },
        { sound, "Media/vo.wav" } };
    StoredFiles files;
    // Every stored medium gets the same hash, so the reader must accept assets with equal content;
    // it is equal ids and equal paths that it refuses.
    for (const auto& [medium, path] : paths)
        files[medium] = StoredFile { 1, hashA };
    const Json written = readJson(composeNative(timeline, paths, files));
    // Assets follow the order in which the shots first use them: video 0, still 1, colour 2,
    // sequence 3, sound 4. The indices below depend on that.
    EXPECT_FALSE(written["assets"][0].contains("kind")) << "a video reads the same in an older studio";
    EXPECT_FALSE(written["assets"][2].contains("path")) << "a colour has no file";
    const EditTimeline read = readNative(written);
    const auto media = read.media();
    ASSERT_EQ(media.size(), 5u);
    const MediumKind kinds[] = { MediumKind::video, MediumKind::still, MediumKind::colour, MediumKind::sequence,
        MediumKind::sound };
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(media[i]->kind, kinds[i]) << i;
    EXPECT_EQ(media[2]->colour, 0x00ff7f40u);
    EXPECT_EQ(media[3]->path, "Media/plate/plate.%04d.exr");
    EXPECT_EQ(media[3]->firstFrame, 1001);
    EXPECT_EQ(media[3]->frameCount, 48);
}

TEST(NativeProject, WritingNeedsEveryFile)
{
    TempFolder folder;
    // The timeline shares this medium through its pointer, so each later change to file or name is
    // seen by the next write without building the timeline again.
    auto missing = medium("gone.mov");
    EditTimeline t("P", 25, 640, 360, { Lane { false, { shot(missing, 0, 1'000'000) } } });
    try {
        await(writeNative(t, { { missing, "Media/1-gone.mov" } }));
        ADD_FAILURE();
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Укажите исходные файлы.");
    }
    // A file that is named but absent is a different failure from no file at all: the first gives
    // a FileSystemError, the second a FormatError with a message for the user.
    missing->file = folder.file("not-there.mov").toStdString();
    EXPECT_THROW(await(writeNative(t, { { missing, "Media/1-gone.mov" } })), FileSystemError);

    // A name the reader would refuse fails the save instead of reaching the disk.
    missing->file = folder.write("there.mov", "x").toStdString();
    // The byte E9 opens a three-byte UTF-8 sequence, and the dot after it cannot continue one, so
    // the name is not valid UTF-8 and cannot become valid JSON text.
    missing->name = "caf\xE9.mov";
    EXPECT_THROW(await(writeNative(t, { { missing, "Media/1-there.mov" } })), FormatError);
}

TEST(NativeProject, ReaderAcceptsWhatIsAllowed)
{
    EditTimeline t = readNative(manifest());
    EXPECT_EQ(t.grade.light, 0.1);
    EXPECT_EQ(t.grade.contrast, 0.2);
    EXPECT_EQ(t.lanes[0].shots[0].medium->path, "Media/clip 1.mov");
    EXPECT_EQ(t.originals.find("take-1")->get()->name, "b");

    for (const Json& originals : { Json(), Json::object() }) {
        Json changed = manifest();
        // The loop value merely selects the edit: null removes the key, and the empty object sets
        // the key to null. Both have to read as no originals.
        if (originals.is_null())
            changed.erase("originals");
        else
            changed["originals"] = nullptr;
        EXPECT_TRUE(readNative(changed).originals.empty());
    }
    Json unused = manifest();
    unused["originals"] = Json::object();
    EXPECT_EQ(readNative(unused).allMedia().size(), 1u); // an asset nobody refers to is dropped
}

// Each case changes a valid manifest in one respect, so a refusal can be traced to that change.
// The start case shows how close the limits lie: 9'223'372'036'854'000'000 fits in 64 bits, but
// adding the clip's length of 1'000'000 passes the maximum of 9'223'372'036'854'775'807.
TEST(NativeProject, ReaderRefusesEachFault)
{
    // Expected when the format, version, time unit or kind of an asset is not one this reader
    // knows, so the user hears about a version mismatch and not about damage.
    const std::string newer = "Этот формат проекта требует другой версии Reelwick Studio.";
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::string message;
    } cases[] = {
        { "version 2", [](Json& m) { m["version"] = 2; }, newer },
        { "version 1.0", [](Json& m) { m["version"] = 1.0; }, newer },
        { "other format", [](Json& m) { m["format"] = "other"; }, newer },
        { "time unit", [](Json& m) { m["timeUnit"] = "frames"; }, newer },
        { "no name", [](Json& m) { m.erase("name"); }, "" },
        { "width real", [](Json& m) { m["width"] = 1920.0; }, "" },
        { "fps text", [](Json& m) { m["fps"] = "25"; }, "" },
        { "grade of 3",
            [](Json& m) {
                // The three values are valid in themselves, so the count is all that is wrong.
                m["grade"] = Json::array({ 0, 0, 0 });
            },
            "" },
        { "grade beyond 1", [](Json& m) { m["grade"][2] = 1.5; }, "" },
        { "grade text", [](Json& m) { m["grade"][0] = "0"; }, "" },
        { "no project", [](Json& m) { m.erase("project"); }, "" },
        { "project list", [](Json& m) { m["project"] = Json::array(); }, "" },
        { "warning number", [](Json& m) { m["warnings"] = Json::array({ 1 }); }, "" },
        { "sub folder", [](Json& m) { m["assets"][0]["path"] = "Media/sub/clip.mov"; }, "" },
        { "lower case media", [](Json& m) { m["assets"][0]["path"] = "media/clip.mov"; }, "" },
        { "nothing after Media/", [](Json& m) { m["assets"][0]["path"] = "Media/"; }, "" },
        { "backslash", [](Json& m) { m["assets"][0]["path"] = "Media/a\\b.mov"; }, "" },
        { "parent", [](Json& m) { m["assets"][0]["path"] = "../Media/a.mov"; }, "" },
        { "same path", [](Json& m) { m["assets"][1]["path"] = "Media/clip 1.mov"; }, "" },
        { "same id", [](Json& m) { m["assets"][1]["id"] = 7; }, "" },
        { "bytes negative", [](Json& m) { m["assets"][0]["bytes"] = -1; }, "" },
        { "bytes real", [](Json& m) { m["assets"][0]["bytes"] = 5.0; }, "" },
        { "upper-case hash", [](Json& m) { m["assets"][0]["sha256"] = std::string(64, 'A'); }, "" },
        { "short hash", [](Json& m) { m["assets"][0]["sha256"] = std::string(63, 'a'); }, "" },
        { "unknown original", [](Json& m) { m["originals"]["x"] = 99; }, "" },
        { "originals list", [](Json& m) { m["originals"] = Json::array(); }, "" },
        { "unknown track type", [](Json& m) { m["tracks"][0]["type"] = "text"; }, "" },
        { "unknown asset", [](Json& m) { m["tracks"][0]["clips"][0]["asset"] = 8; }, "" },
        { "volume text", [](Json& m) { m["tracks"][0]["clips"][0]["volume"] = "1"; }, "" },
        { "span real", [](Json& m) { m["tracks"][0]["clips"][0]["span"] = 1e6; }, "" },
        { "no clips at all", [](Json& m) { m["tracks"][0]["clips"] = Json::array(); },
            invalidTimelineMessage },
        { "length 0", [](Json& m) { m["tracks"][0]["clips"][0]["length"] = 0; }, invalidTimelineMessage },
        // Times whose sums leave the 64-bit range.
        { "start near the end of time",
            [](Json& m) { m["tracks"][0]["clips"][0]["start"] = std::int64_t(9'223'372'036'854'000'000); },
            invalidTimelineMessage },
        { "source plus span overflowing",
            [](Json& m) {
                // Both values are 2 to the power 62 and fit on their own, but their sum is 2 to
                // the power 63, one more than a signed 64-bit number can hold.
                m["tracks"][0]["clips"][0]["source"] = std::int64_t(4'611'686'018'427'387'904);
                m["tracks"][0]["clips"][0]["span"] = std::int64_t(4'611'686'018'427'387'904);
            },
            invalidTimelineMessage },
        { "asset duration beyond any timeline",
            [](Json& m) { m["assets"][0]["duration"] = std::int64_t(9'000'000'000'000'000'000); },
            invalidTimelineMessage },
        { "not an object", [](Json& m) { m = Json::array(); }, "" },
        { "a kind of a newer version", [](Json& m) { m["assets"][0]["kind"] = "hologram"; }, newer },
        { "kind number", [](Json& m) { m["assets"][0]["kind"] = 1; }, "" },
        { "colour without its colour", [](Json& m) { m["assets"][0]["kind"] = "colour"; }, "" },
        { "colour of 6 digits",
            [](Json& m) {
                m["assets"][0]["kind"] = "colour";
                m["assets"][0]["colour"] = "ff0000";
            },
            "" },
        { "sequence outside a folder of its own",
            [](Json& m) {
                // The frame fields are valid and the path still lies directly under Media, so the
                // refusal comes from the path.
                m["assets"][0]["kind"] = "sequence";
                m["assets"][0]["firstFrame"] = 1;
                m["assets"][0]["frameCount"] = 2;
            },
            "" },
        { "sequence in a parent folder",
            [](Json& m) {
                m["assets"][0]["kind"] = "sequence";
                m["assets"][0]["path"] = "Media/../p.%04d.exr";
                m["assets"][0]["firstFrame"] = 1;
                m["assets"][0]["frameCount"] = 2;
            },
            "" },
        { "sequence without frames",
            [](Json& m) {
                // Path and first frame are valid here, which leaves the count of zero as the
                // fault.
                m["assets"][0]["kind"] = "sequence";
                m["assets"][0]["path"] = "Media/p/p.%04d.exr";
                m["assets"][0]["firstFrame"] = 1;
                m["assets"][0]["frameCount"] = 0;
            },
            "" },
    };
    for (const auto& c : cases) {
        // A new manifest for each case keeps one edit from hiding or causing the failure of the
        // next.
        Json changed = manifest();
        c.change(changed);
        expectRefused(changed, c.message, c.what);
    }
}

TEST(NativeProject, TransitionsAndFadesAreKeptAndWhatIsNoneIsRefused)
{
    auto video = medium("clip.mov", "/src/clip.mov");
    Shot a = shot(video, 0, 2'000'000), b = shot(video, 2'000'000, 2'000'000);
    // The second shot keeps the default fade curve out of its fade-out, and the first leaves it
    // in, so both the default and a named curve make the trip.
    a.fadeIn = Fade { 200'000 };
    b.transitionIn = Transition { TransitionKind::dip, 400'000, 600'000, 0xff0000ff, FadeCurve::equalPower };
    b.fadeOut = Fade { 300'000, FadeCurve::equalPower };
    const EditTimeline timeline("Dissolves", 25, 1280, 720, { Lane { false, { a, b } } });
    const MediaPaths paths { { video, "Media/clip.mov" } };
    const StoredFiles files { { video, StoredFile { 1, hashA } } };
    const Json written = readJson(composeNative(timeline, paths, files));
    EXPECT_FALSE(written["tracks"][0]["clips"][0].contains("transition")) << "none, so older studios read it";
    // Copies the shots out, since the timeline they come from is a temporary and their media are
    // replaced before the comparison.
    std::vector<Shot> read = readNative(written).lanes.at(0).shots;
    for (Shot& each : read)
        each.medium = video; // a medium of its own, read from the manifest
    EXPECT_EQ(read, timeline.lanes[0].shots);

    // Each value has one fault: an unknown kind, a negative time, a colour that is no hex number,
    // an unknown curve, and a number where an object belongs.
    const struct {
        const char* field;
        Json value;
    } refused[] = {
        { "transition", Json { { "kind", "wipe" }, { "before", 0 }, { "after", 1 } } },
        { "transition", Json { { "kind", "dissolve" }, { "before", -1 }, { "after", 1 } } },
        { "transition", Json { { "kind", "dip" }, { "before", 0 }, { "after", 1 }, { "colour", "red" } } },
        { "fadeOut", Json { { "length", 1 }, { "curve", "s-curve" } } },
        { "fadeIn", 5 },
    };
    for (const auto& [field, value] : refused) {
        Json broken = written;
        // Replaces the whole field of the second clip, so nothing of the valid transition or fade
        // written there remains to make up for the bad value.
        broken["tracks"][0]["clips"][1][field] = value;
        EXPECT_THROW(readNative(broken), FormatError) << field << " " << writeJson(value);
    }
}
