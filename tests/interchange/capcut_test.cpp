/*
 * Checks the conversion between CapCut draft JSON and the program's own edit timeline in both
 * directions. Reader tests build a small valid draft from the helpers, alter one thing and look at
 * the lanes, shots, warnings and counted losses, or at the kind of exception. Writer tests build a
 * timeline in memory and inspect the JSON text that comes out, and the round trip feeds that text
 * back to the reader. Times are whole microseconds on both sides, and media are shared objects, so
 * several checks compare identity and not just content.
 */
#include "core/errors.h"
#include "core/json.h"
#include "interchange/capcut.h"

#include <gtest/gtest.h>
#include <regex>

using namespace reelwick;

namespace {

// The source range says which part of the material is used, the target range where it lies on the
// timeline. Their ratio is the speed: a span of 2000000 over a length of 1000000 plays twice as
// fast.
Json segment(
    const char* materialId, std::int64_t source, std::int64_t span, std::int64_t start, std::int64_t length)
{
    return Json { { "material_id", materialId },
        { "source_timerange", { { "start", source }, { "duration", span } } },
        { "target_timerange", { { "start", start }, { "duration", length } } } };
}

// Wraps tracks in a draft with a fixed stock of materials. Among them are the odd cases the tests
// refer to: a numeric id, an empty path, an audio material with the same path as a video, and
// speeds with and without a curve.
Json draftWith(Json tracks, Json extraMaterials = Json::object())
{
    Json materials = { { "videos",
                           Json::array({ { { "id", "m1" }, { "path", "/clips/a.mp4" },
                                             { "duration", 5000000 }, { "width", 1280 }, { "height", 720 } },
                               { { "id", 7 }, { "path", "/clips/b.mp4" }, { "material_name", "B roll" } },
                               { { "id", "nopath" }, { "path", "" } } }) },
        { "audios",
            Json::array({ { { "id", "a1" }, { "path", "/clips/a.mp4" }, { "name", "other name" } } }) },
        { "speeds",
            Json::array({ { { "id", "s1" }, { "curve_speed", nullptr } },
                { { "id", "s2" }, { "curve_speed", { { "points", Json::array() } } } } }) } };
    // A list given here replaces the stock list of that name and is not merged with it, so a test
    // that passes its own "videos" must include m1 again if it uses it.
    for (auto& [key, value] : extraMaterials.items())
        materials[key] = value;
    return Json { { "tracks", std::move(tracks) }, { "materials", std::move(materials) } };
}

Json track(const char* type, Json segments)
{
    return Json { { "type", type }, { "segments", std::move(segments) } };
}

// Expects a FormatError with exactly this message; a different exception is not caught here and
// fails the test. An empty message is what broken JSON gives. The text is shortened in the output
// because some inputs are huge.
void expectFormatError(const std::string& text, const std::string& message)
{
    try {
        readDraft(text);
        ADD_FAILURE() << "accepted: " << text.substr(0, 200);
    } catch (const FormatError& error) {
        EXPECT_EQ(error.what(), message) << text.substr(0, 200);
    }
}

} // namespace

TEST(CapcutReader, DefaultsAndSharedMedia)
{
    // The second segment uses the source from 4000000 to 6000000, past the 5000000 that its
    // material claims to last.
    Json video = track("video",
        Json::array(
            { segment("m1", 0, 1000000, 0, 1000000), segment("m1", 4000000, 2000000, 1000000, 2000000) }));
    Json audio = track("audio", Json::array({ segment("a1", 0, 1000000, 0, 1000000) }));
    EditTimeline t = readDraft(writeJson(draftWith(Json::array({ video, audio }))));
    // The draft states neither name, rate nor canvas, so these four values are the reader's
    // defaults.
    EXPECT_EQ(t.name, "CapCut");
    EXPECT_EQ(t.fps, 30);
    EXPECT_EQ(t.width, 1920);
    EXPECT_EQ(t.height, 1080);
    ASSERT_EQ(t.lanes.size(), 2u);
    EXPECT_FALSE(t.lanes[0].audio);
    // Whether a lane is sound follows from the type of its track.
    EXPECT_TRUE(t.lanes[1].audio);
    // The video and the audio material of one path are one medium; its name comes from the first.
    EXPECT_EQ(t.lanes[0].shots[0].medium, t.lanes[1].shots[0].medium);
    const Medium& m = *t.lanes[0].shots[0].medium;
    // The material has no name of its own, so the last part of its path is used.
    EXPECT_EQ(m.name, "a.mp4");
    EXPECT_EQ(m.duration, 6000000); // raised from 5 s to the end of the second segment
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.fps, 30);
    // A segment without a volume plays at full level; a missing volume must not be read as
    // silence.
    EXPECT_EQ(t.lanes[0].shots[0].volume, 1);
    EXPECT_EQ(t.lanes[0].shots[0].channel, 1);
    EXPECT_TRUE(t.warnings.empty());
}

TEST(CapcutReader, SpeedsKeyframesAndExtraMaterials)
{
    // Two seconds of source in one second of timeline, with a speed material whose curve is null:
    // an even change of speed, which the timeline can hold without loss.
    Json plain = segment("m1", 0, 2000000, 0, 1000000);
    plain["extra_material_refs"] = Json::array({ "s1" });
    auto t = readDraft(writeJson(draftWith(Json::array({ track("video", Json::array({ plain })) }))));
    EXPECT_EQ(t.lanes[0].shots[0].span, 2 * t.lanes[0].shots[0].length);
    EXPECT_TRUE(t.warnings.empty());

    Json curveSpeed = plain;
    // The second speed has a curve object. That alone counts as a curve, even with an empty list
    // of points.
    curveSpeed["extra_material_refs"] = Json::array({ "s1", "s2" });
    Json animated = plain;
    animated["common_keyframes"] = Json::array({ { { "id", "k" } } });
    Json effected = plain;
    // A reference that is found in none of the material lists is taken for an effect.
    effected["extra_material_refs"] = Json::array({ "s1", "canvas", "unknown" }); // a canvas is no loss
    const struct {
        Json segment;
        Loss loss;
        const char* advice;
    } cases[] = { { curveSpeed, Loss::speedChange, checkSpeedWarning }, { animated, Loss::animation, checkEffectsWarning },
        { effected, Loss::effect, checkEffectsWarning } };
    // In each case the segment itself survives and the loss is counted once with one piece of
    // advice. The even speed referred to alongside adds nothing.
    for (const auto& [changed, loss, advice] : cases) {
        auto curved = readDraft(writeJson(draftWith(Json::array({ track("video", Json::array({ changed })) }),
            Json { { "canvases", Json::array({ { { "id", "canvas" } } }) } })));
        EXPECT_EQ(curved.lanes[0].shots.size(), 1u);
        EXPECT_EQ(curved.warnings.texts(), std::vector<std::string> { advice });
        EXPECT_EQ(curved.losses.counts(), (std::vector<std::pair<Loss, std::int64_t>> { { loss, 1 } })) << lossKey(loss);
    }
}

TEST(CapcutReader, TracksAndSegmentsItCannotHoldAreLeftOutWithOneWarning)
{
    Json hidden = segment("m1", 0, 1000000, 0, 1000000);
    hidden["visible"] = false;
    Json reversed = segment("m1", 0, 1000000, 0, 1000000);
    reversed["reverse"] = true;
    Json noRange = segment("m1", 0, 1000000, 0, 1000000);
    noRange["source_timerange"] = nullptr;
    Json silent = segment("a1", 0, 1000000, 0, 1000000);
    silent["volume"] = 0;
    // Two lanes remain of these five tracks: the text track is no picture or sound, and the two
    // video tracks without segments give no lane.
    Json tracks = Json::array({ track("text", Json::array({ segment("m1", 0, 1, 0, 1) })),
        track("video",
            Json::array({ hidden, reversed, noRange, segment("nopath", 0, 1000000, 0, 1000000),
                segment("unknown", 0, 1, 0, 1), segment("7", 0, 1000000, 0, 1000000) })),
        track("video", Json::array()), Json { { "type", "video" } },
        track("audio", Json::array({ silent })) });
    auto t = readDraft(writeJson(draftWith(tracks)));
    ASSERT_EQ(t.lanes.size(), 2u);
    // Of six segments in the video track, one is usable: the material with the numeric id 7.
    ASSERT_EQ(t.lanes[0].shots.size(), 1u);
    EXPECT_EQ(t.lanes[0].shots[0].medium->name, "B roll"); // numeric id 7 matched as text
    // A volume of 0 is a stated value and is kept, unlike a missing one, which becomes 1.
    EXPECT_EQ(t.lanes[1].shots[0].volume, 0);
    EXPECT_EQ(t.losses.count(Loss::title), 1) << "the text track's one segment";
    EXPECT_EQ(t.losses.count(Loss::hiddenClip), 1);
    EXPECT_EQ(t.losses.count(Loss::speedChange), 1) << "reversed";
    // These are the segment without a source range, the one whose material has no path and the one
    // whose material does not exist.
    EXPECT_EQ(t.losses.count(Loss::unreadableClip), 3);

    // Only hidden and reversed segments: nothing usable is left.
    expectFormatError(
        writeJson(draftWith(Json::array({ track("video", Json::array({ hidden, reversed })) }))),
        invalidTimelineMessage);
}

TEST(CapcutReader, RealDraftsWriteRealsNullsAndNumericIds)
{
    // Written out as text because the spelling of the numbers matters: 3e6 and 1000000.0 are reals
    // that have to be accepted where whole numbers are meant.
    std::string text
        = R"({"name":null,"fps":25.0,"canvas_config":{"width":1080.0,"height":1920.7,"ratio":"9:16"},
        "unknown":{"deep":[1,2,{"x":null}]},"materials":{"videos":[{"id":12,"path":"C:/Users/a/clip.mov","duration":3e6,
        "width":null,"material_name":null,"name":"Clip"}],"audios":null,"speeds":null,"texts":[{"id":"t"}]},
        "tracks":[{"type":"video","segments":[{"material_id":"12","source_timerange":{"start":0.9,"duration":1000000.0},
        "target_timerange":{"start":0,"duration":1000000},"volume":null,"extra_material_refs":null,"common_keyframes":null}]},
        {"type":"audio","segments":null}]})";
    auto t = readDraft(text);
    EXPECT_EQ(t.fps, 25.0);
    EXPECT_EQ(t.width, 1080);
    // Fractions are cut off and not rounded: 1920.7 becomes 1920, and the start of 0.9 below
    // becomes 0.
    EXPECT_EQ(t.height, 1920);
    // A null counts as a missing field, so the default name is used.
    EXPECT_EQ(t.name, "CapCut");
    const Shot& shot = t.lanes.at(0).shots.at(0);
    EXPECT_EQ(shot.source, 0);
    EXPECT_EQ(shot.volume, 1);
    // The material_name is null, so the reader falls back to "name" before it would use the path.
    EXPECT_EQ(shot.medium->name, "Clip");
    EXPECT_EQ(shot.medium->duration, 3000000);
    EXPECT_EQ(shot.medium->width, 0);
    // Unknown keys, a text material that no segment refers to and a track whose segments are null
    // pass without a warning.
    EXPECT_TRUE(t.warnings.empty());
}

TEST(CapcutReader, RefusesOtherFilesAndWrongTypes)
{
    const std::string notDraft = "Выберите draft_info.json или draft_content.json.";
    // The first three are valid JSON without an object of materials beside a list of tracks, so
    // the user is told which file to choose. The fourth has the right shape and merely holds
    // nothing usable, which is another message.
    expectFormatError(R"({"name":"package.json","version":"1.0.0"})", notDraft);
    expectFormatError(R"({"tracks":{},"materials":{}})", notDraft);
    expectFormatError(R"({"tracks":[],"materials":[]})", notDraft);
    expectFormatError(R"({"tracks":[],"materials":{}})", invalidTimelineMessage);
    expectFormatError(R"({"tracks":[], "materials":)", ""); // truncated
    // JSON whose top level is not an object is a wrong type, not a wrong file.
    EXPECT_THROW(readDraft("[1,2,3]"), TypeError);

    Json good
        = draftWith(Json::array({ track("video", Json::array({ segment("m1", 0, 1000000, 0, 1000000) })) }));
    // Each case alters a fresh copy of a draft that is otherwise good, so the one change is what
    // gets refused.
    auto withChange = [&](auto change) {
        Json copy = good;
        change(copy);
        return writeJson(copy);
    };
    EXPECT_THROW(readDraft(withChange([](Json& d) { d["materials"]["videos"][0]["path"] = 5; })), TypeError);
    EXPECT_THROW(readDraft(withChange(
                     [](Json& d) { d["tracks"][0]["segments"][0]["source_timerange"]["start"] = "0"; })),
        TypeError);
    // A range without its duration is treated like one of the wrong type; no length is assumed.
    EXPECT_THROW(readDraft(withChange(
                     [](Json& d) { d["tracks"][0]["segments"][0]["target_timerange"].erase("duration"); })),
        TypeError);
    EXPECT_THROW(readDraft(withChange([](Json& d) { d["fps"] = "30"; })), TypeError);
    EXPECT_THROW(readDraft(withChange([](Json& d) { d["canvas_config"] = 3; })), TypeError);
    EXPECT_THROW(readDraft(withChange([](Json& d) { d["tracks"][0]["segments"] = "many"; })), TypeError);
    EXPECT_THROW(readDraft(withChange([](Json& d) { d["tracks"][0]["segments"][0] = 1; })), TypeError);
    EXPECT_THROW(
        readDraft(withChange([](Json& d) { d["materials"]["videos"] = Json::array({ 3 }); })), TypeError);
    // From here the types are right and the values are not: a rate that is too low, a negative
    // start, and a start of 1e300, which no 64-bit integer can hold. These are format errors and
    // not type errors.
    expectFormatError(withChange([](Json& d) { d["fps"] = 0.5; }), invalidTimelineMessage);
    expectFormatError(
        withChange([](Json& d) { d["tracks"][0]["segments"][0]["source_timerange"]["start"] = -1; }),
        invalidTimelineMessage);
    expectFormatError(
        withChange([](Json& d) { d["tracks"][0]["segments"][0]["source_timerange"]["start"] = 1e300; }),
        invalidTimelineMessage);
}

TEST(CapcutReader, DeeplyNestedAndLargeInputsEndWithoutACrash)
{
    // Nesting far beyond any real draft is refused as a broken draft, before it is parsed.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    expectFormatError(R"({"tracks":[],"materials":{},"extra":)" + deep + "}", "");
    // A hundred thousand tracks of a kind the timeline cannot hold. The reader has to get through
    // all of them and then report that nothing usable is left.
    std::string many = R"({"tracks":[)";
    for (int i = 0; i < 100000; ++i)
        many += std::string(i ? "," : "") + R"({"type":"sticker","segments":[{}]})";
    many += R"(],"materials":{}})";
    expectFormatError(many, invalidTimelineMessage);

    // Each value fits 64 bits, their sums do not.
    for (Json late : { segment("m1", 0, 1'000'000, 9'223'372'036'000'000'000, 1'000'000),
             segment("m1", 9'223'372'036'000'000'000, 1'000'000, 0, 1'000'000) })
        expectFormatError(
            draftWith(Json::array({ track("video", Json::array({ late })) })).dump(), invalidTimelineMessage);
}

namespace {
// A ten-second medium whose name doubles as the end of its path. A width of 0 also sets the height
// to 0, which makes a medium without a picture.
MediumRef medium(const std::string& name, std::int64_t width = 1920)
{
    auto m = std::make_shared<Medium>();
    m->path = "/src/" + name;
    m->name = name;
    m->duration = 10'000'000;
    m->width = width;
    m->height = width ? 1080 : 0;
    m->fps = 25;
    return m;
}

// Start and length are the place on the timeline, source and span the part of the medium. The
// channel keeps its default unless a test sets it afterwards.
Shot shot(MediumRef m, std::int64_t start, std::int64_t length, std::int64_t source, std::int64_t span,
    double volume = 1)
{
    Shot s;
    s.medium = std::move(m);
    s.start = start;
    s.length = length;
    s.source = source;
    s.span = span;
    s.volume = volume;
    return s;
}
} // namespace

TEST(CapcutWriter, ALaneThatIsOffIsLeftOut)
{
    auto a = medium("Interview.mov");
    EditTimeline t("Draft", 25, 1920, 1080,
        { Lane { false, { shot(a, 0, 1'000'000, 0, 1'000'000) } }, Lane { true, { shot(a, 0, 1'000'000, 0, 1'000'000) } } });
    t.lanes[1].enabled = false;
    // The first file written is the draft itself. The list beside the timeline says under which
    // path each medium is to be referred to.
    const Json draft = readJson(writeDraft(t, { { a, "Media/1-Interview.mov" } })[0].second);
    ASSERT_EQ(draft["tracks"].size(), 1u);
    EXPECT_EQ(draft["tracks"][0]["type"], "video");
}

TEST(CapcutWriter, FilesMaterialsSegmentsAndIds)
{
    auto a = medium("Interview.mov");
    // The lanes cover a shot at double speed, a silent shot, sound at half volume taken from the
    // same medium, and a lane with nothing in it.
    EditTimeline t("Draft", 25, 1920, 1080,
        { Lane { false,
              { shot(a, 0, 1'000'000, 0, 2'000'000),
                  shot(a, 1'000'000, 1'000'000, 3'000'000, 1'000'000, 0) } },
            Lane { true, { shot(a, 0, 2'000'000, 0, 2'000'000, 0.5) } }, Lane { true, {} } });
    auto files = writeDraft(t, { { a, "Media/1-Interview.mov" } });
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].first, "draft_info.json");
    // The draft is written twice with identical text, once at the top and once in the folder named
    // after its id.
    EXPECT_EQ(files[1].second, files[0].second);
    EXPECT_EQ(files[2].first, "Timelines/project.json");
    EXPECT_EQ(files[3].first, "draft_meta_info.json");

    Json draft = readJson(files[0].second);
    Json project = readJson(files[2].second);
    Json meta = readJson(files[3].second);
    std::string id = draft["id"];
    EXPECT_EQ(files[1].first, "Timelines/" + id + "/draft_info.json");
    EXPECT_EQ(project["main_timeline_id"], id);
    EXPECT_EQ(project["timelines"][0]["id"], id);
    EXPECT_EQ(meta["draft_id"], id);
    // One moment in two units: the draft counts seconds, the project file microseconds.
    EXPECT_EQ(draft["create_time"].get<std::int64_t>(), project["create_time"].get<std::int64_t>() / 1000000);
    EXPECT_TRUE(draft["fps"].is_number_float());
    // Compared as text because parsing would hide it: the id comes first, and the rate is spelled
    // 25.0 and not 25.
    EXPECT_EQ(files[0].second.find(R"({"id":")"), 0u);
    EXPECT_NE(
        files[0].second.find(
            R"("fps":25.0,"canvas_config":{"ratio":"original","width":1920,"height":1080,"background":null})"),
        std::string::npos);

    const Json& materials = draft["materials"];
    // One medium used in picture and sound lanes becomes one material of each kind, with separate
    // ids, however many segments use it.
    ASSERT_EQ(materials["videos"].size(), 1u);
    ASSERT_EQ(materials["audios"].size(), 1u);
    // Speeds are not shared: there is one for each of the three segments, including those that
    // play at normal speed.
    EXPECT_EQ(materials["speeds"].size(), 3u);
    EXPECT_TRUE(materials["videos"][0].contains("crop"));
    EXPECT_FALSE(materials["audios"][0].contains("crop"));
    // Sound taken from a video medium gets this type; the sound file in a later test is written as
    // "music".
    EXPECT_EQ(materials["audios"][0]["type"], "extract_music");
    // The name follows the path handed to the writer, not the medium's own name.
    EXPECT_EQ(materials["videos"][0]["material_name"], "1-Interview.mov");
    EXPECT_NE(materials["videos"][0]["id"], materials["audios"][0]["id"]);

    ASSERT_EQ(draft["tracks"].size(), 3u);
    const Json& segments = draft["tracks"][0]["segments"];
    EXPECT_EQ(segments[0]["material_id"], segments[1]["material_id"]);
    // A span of 2000000 over a length of 1000000. The number stands in the segment and in the
    // speed material it refers to, and the two must agree.
    EXPECT_EQ(segments[0]["speed"], 2.0);
    EXPECT_EQ(materials["speeds"][0]["speed"], 2.0);
    EXPECT_EQ(segments[0]["extra_material_refs"][0], materials["speeds"][0]["id"]);
    // A silent segment still writes its volume as a real, 0.0, while the level to return to is a
    // whole number.
    EXPECT_TRUE(segments[1]["volume"].is_number_float());
    EXPECT_EQ(segments[1]["volume"], 0.0);
    EXPECT_TRUE(segments[1]["last_nonzero_volume"].is_number_integer());
    EXPECT_EQ(segments[1]["last_nonzero_volume"], 1);
    EXPECT_EQ(draft["tracks"][1]["segments"][0]["render_index"], 1);
    EXPECT_FALSE(draft["tracks"][1]["segments"][0].contains("clip"));
    EXPECT_TRUE(draft["tracks"][2]["segments"].empty()); // a lane without shots still gives a track
    // The end of the last shot: 1000000 + 1000000.
    EXPECT_EQ(draft["duration"], 2'000'000);

    // The fixed 4 marks a version 4 UUID. Letters must be upper case, and the fourth group has to
    // begin with A.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-A[0-9A-F]{3}-[0-9A-F]{12}");
    std::size_t ids = 0;
    for (const auto& file : files) {
        std::string text = file.second;
        // The quote directly before the name keeps fields such as material_id out. The raw string
        // needs its own delimiter because the pattern contains a bracket followed by a quote,
        // which would end a plain one.
        const std::regex idField(R"re("(id|draft_id|main_timeline_id)":"([^"]*)")re");
        for (std::sregex_iterator it(text.begin(), text.end(), idField), end; it != end; ++it, ++ids)
            EXPECT_TRUE(std::regex_match((*it)[2].str(), uuid)) << (*it)[2].str();
    }
    // Guards the loop above, which would pass without checking anything if the pattern stopped
    // matching.
    EXPECT_GT(ids, 10u);
}

TEST(CapcutRoundTrip, ReadingTheWrittenDraftGivesTheSameTimeline)
{
    auto a = medium("a.mov");
    auto music = medium("music.wav", 0);
    // Chosen to catch what a conversion could lose: silence, a source offset, double and half
    // speed, a fractional volume, and an empty lane between two full ones.
    EditTimeline t("Round trip", 25, 1920, 1080,
        { Lane { false,
              { shot(a, 0, 1'000'000, 500'000, 2'000'000, 0), shot(a, 1'000'000, 1'500'000, 0, 1'500'000) } },
            Lane { true, {} },
            Lane { true,
                { shot(music, 0, 2'500'000, 0, 2'500'000, 0.25), shot(a, 0, 1'000'000, 0, 500'000) } } });
    auto files = writeDraft(t, { { a, "Media/1-a.mov" }, { music, "Media/2-music.wav" } });
    EditTimeline r = readDraft(files[0].second);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.name, t.name);
    EXPECT_EQ(r.fps, 25);
    // The writer gives the empty lane a track, but the reader makes no lane of a track without
    // segments. The comparison therefore skips the original's middle lane.
    ASSERT_EQ(r.lanes.size(), 2u);
    const std::vector<const Lane*> original { &t.lanes[0], &t.lanes[2] };
    for (std::size_t l = 0; l < 2; ++l) {
        EXPECT_EQ(r.lanes[l].audio, original[l]->audio);
        ASSERT_EQ(r.lanes[l].shots.size(), original[l]->shots.size());
        for (std::size_t s = 0; s < r.lanes[l].shots.size(); ++s) {
            const Shot& back = r.lanes[l].shots[s];
            const Shot& was = original[l]->shots[s];
            EXPECT_EQ(back.start, was.start);
            EXPECT_EQ(back.length, was.length);
            EXPECT_EQ(back.source, was.source);
            EXPECT_EQ(back.span, was.span);
            EXPECT_EQ(back.volume, was.volume);
        }
    }
    EXPECT_EQ(r.lanes[0].shots[0].medium, r.lanes[1].shots[1].medium); // shared by path
    // The path is the one handed to the writer; the original place of the file is not in the
    // draft.
    EXPECT_EQ(r.lanes[0].shots[0].medium->path, "Media/1-a.mov");
    EXPECT_EQ(r.media().size(), 2u);
}

// Two shots that differ only in their channel are the halves of one stereo sound, which the draft
// holds as a single segment.
TEST(CapcutWriter, AStereoPairBecomesOneSegmentOfTheWholeSound)
{
    auto a = medium("a.mov");
    Shot left = shot(a, 0, 1'000'000, 0, 1'000'000);
    // Copied so that medium, place and source range agree exactly, with the channel as the one
    // difference.
    Shot right = left;
    right.channel = 2;
    Shot lone = shot(a, 1'000'000, 1'000'000, 0, 1'000'000);
    lone.channel = 2; // no partner: kept as it is
    EditTimeline t("Pair", 25, 1920, 1080,
        { Lane { false, { shot(a, 0, 2'000'000, 0, 2'000'000, 0) } }, Lane { true, { left } },
            Lane { true, { right, lone } } });
    EXPECT_EQ(stereoPairs(t).size(), 2u);
    // Counted after reading back, so the result does not depend on how the written tracks are
    // arranged.
    EditTimeline r = readDraft(writeDraft(t, { { a, "Media/1-a.mov" } })[0].second);
    std::size_t audioSegments = 0;
    for (const Lane& lane : r.lanes)
        if (lane.audio) audioSegments += lane.shots.size();
    EXPECT_EQ(audioSegments, 2u) << "the pair once, the lone right channel once";
}

TEST(CapcutKinds, PhotosAreStillsAndSoundFilesAreSoundsBothWays)
{
    // As CapCut writes a photo: a material of three hours, a segment from its start.
    Json photo = { { "id", "p1" }, { "type", "photo" }, { "path", "/Pictures/logo" },
        { "duration", 10'800'000'000 }, { "width", 800 }, { "height", 600 } };
    Json music = { { "id", "w1" }, { "type", "music" }, { "path", "/Music/bed.wav" }, { "duration", 9'000'000 } };
    // The list of videos given here replaces the stock one, so m1 is fetched from a fresh draft
    // for the second segment.
    Json draft = draftWith(Json::array({ track("video",
                                             Json::array({ segment("p1", 0, 3'000'000, 0, 3'000'000),
                                                 segment("m1", 0, 1'000'000, 3'000'000, 1'000'000) })),
                               track("audio", Json::array({ segment("w1", 2'000'000, 4'000'000, 0, 4'000'000) })) }),
        Json { { "videos", Json::array({ photo, draftWith(Json::array())["materials"]["videos"][0] }) },
            { "audios", Json::array({ music }) } });
    EditTimeline read = readDraft(writeJson(draft));
    ASSERT_EQ(read.lanes.size(), 2u);
    const Medium& still = *read.lanes[0].shots[0].medium;
    EXPECT_EQ(still.kind, MediumKind::still) << "by its type, whatever the file is called";
    // The three hours are a placeholder of the draft format. A still has no length of its own; how
    // long it shows is the length of its shot.
    EXPECT_EQ(still.duration, 0);
    EXPECT_EQ(read.lanes[0].shots[0].length, 3'000'000);
    EXPECT_EQ(read.lanes[0].shots[1].medium->kind, MediumKind::video);
    EXPECT_EQ(read.lanes[1].shots[0].medium->kind, MediumKind::sound);
    EXPECT_EQ(read.lanes[1].shots[0].medium->duration, 9'000'000);

    // The name is changed on a copy. The shot must then point to that copy, because the writer
    // finds the path through the same medium that the list names.
    auto picture = std::make_shared<Medium>(*read.lanes[0].shots[0].medium);
    picture->name = "logo.png";
    read.lanes[0].shots[0].medium = picture;
    const auto files = writeDraft(read,
        { { picture, "Media/1-logo.png" }, { read.lanes[0].shots[1].medium, "Media/2-a.mp4" },
            { read.lanes[1].shots[0].medium, "Media/3-bed.wav" } });
    Json written = readJson(files[0].second);
    for (const Json& material : written["materials"]["videos"]) {
        // The two video materials are told apart by path, so the check does not depend on their
        // order.
        const bool isPhoto = material["path"] == "Media/1-logo.png";
        EXPECT_EQ(material["type"], isPhoto ? "photo" : "video");
        EXPECT_EQ(material["has_audio"], !isPhoto);
        if (isPhoto) {
            // The medium's duration is 0 by now, and the writer puts back the 3 * 3600 * 1000000
            // microseconds that a photo carries.
            EXPECT_EQ(material["duration"], 10'800'000'000);
        }
    }
    EXPECT_EQ(written["materials"]["audios"][0]["type"], "music");
    // Reading the result once more shows that kind, length and source offset survive the whole way
    // round, not just the first reading.
    EditTimeline back = readDraft(files[0].second);
    EXPECT_EQ(back.lanes[0].shots[0].medium->kind, MediumKind::still);
    EXPECT_EQ(back.lanes[0].shots[0].length, 3'000'000);
    EXPECT_EQ(back.lanes[1].shots[0].medium->kind, MediumKind::sound);
    EXPECT_EQ(back.lanes[1].shots[0].source, 2'000'000);
}
