/*
 * Pins the JSON form in which a timeline is shared and the rules for writing a remote edit back
 * into one. The builders at the top make small timelines and the JSON of remote edits.
 * mcpSnapshot() numbers media by their place in a SharedMedia list, which it extends and the
 * caller keeps; applyRemote() looks up a clip's media number in such a list, so both directions
 * need the same one. Times are whole microseconds.
 */
#include "bridge/snapshot.h"
#include "core/errors.h"

#include <gtest/gtest.h>

using namespace reelwick;

namespace {

MediumRef medium(const std::string& name, std::int64_t duration = 10'000'000)
{
    auto m = std::make_shared<Medium>();
    m->path = "Media/" + name;
    m->name = name;
    m->duration = duration;
    m->file = "/footage/" + name;
    return m;
}

// Shot values run medium, start, length, source start, source length, channel, volume. The first
// lane plays a and then b, whose 1 s of source fills 0.5 s at volume 0; the audio lane uses a
// again.
EditTimeline twoLanes(const MediumRef& a, const MediumRef& b)
{
    EditTimeline t("Cut «один»", 25, 1920, 1080,
        { Lane { false, { Shot { a, 0, 1'000'000, 0, 1'000'000, 1, 1 }, Shot { b, 1'000'000, 500'000, 250'000, 1'000'000, 1, 0 } } },
            Lane { true, { Shot { a, 0, 1'500'000, 0, 1'500'000, 2, 0.5 } } } });
    t.grade = Grade { 0.25, -0.5, 0, 1 };
    return t;
}

std::string clip(int media, std::int64_t start, std::int64_t length, std::int64_t source, std::int64_t span,
    const std::string& volume = "1.0")
{
    return "{\"media\":" + std::to_string(media) + ",\"start_us\":" + std::to_string(start) + ",\"duration_us\":"
        + std::to_string(length) + ",\"source_us\":" + std::to_string(source) + ",\"source_duration_us\":"
        + std::to_string(span) + ",\"volume\":" + volume + ",\"channel\":1}";
}

// Takes the media list by value: mcpSnapshot() may extend the list it gets, and the caller's must
// stay as it was.
std::string text(const EditTimeline& t, SharedMedia shared)
{
    return writeJson(mcpSnapshot(t, shared));
}

// `more` lands inside the tracks array after the first track, so it has to begin with a comma.
Json remote(const std::string& clips, const std::string& grade = "[0,0,0,0]", const std::string& more = "")
{
    return readJson("{\"grade\":" + grade + ",\"tracks\":[{\"kind\":\"video\",\"clips\":[" + clips + "]}" + more + "]}");
}

} // namespace

TEST(Snapshot, ExactTextWithSharedMediaListedOnce)
{
    auto a = medium("a.mov"), b = medium("b.mov", 2'000'000);
    const EditTimeline t = twoLanes(a, b);
    SharedMedia shared;
    const Json snapshot = mcpSnapshot(t, shared);
    // Comparing text fixes the key order, and that fps, grade and volume carry a decimal point
    // while times do not. The first two grade numbers stand in the opposite order to Grade's
    // fields: { 0.25, -0.5 } becomes [-0.5,0.25].
    EXPECT_EQ(writeJson(snapshot),
        "{\"name\":\"Cut «один»\",\"fps\":25.0,\"width\":1920,\"height\":1080,"
        "\"media\":[{\"name\":\"a.mov\",\"duration_us\":10000000},{\"name\":\"b.mov\",\"duration_us\":2000000}],"
        "\"grade\":[-0.5,0.25,0.0,1.0],\"tracks\":[{\"kind\":\"video\",\"clips\":["
        "{\"media\":0,\"start_us\":0,\"duration_us\":1000000,\"source_us\":0,\"source_duration_us\":1000000,\"volume\":1.0,\"channel\":1},"
        "{\"media\":1,\"start_us\":1000000,\"duration_us\":500000,\"source_us\":250000,\"source_duration_us\":1000000,\"volume\":0.0,\"channel\":1}]},"
        "{\"kind\":\"audio\",\"clips\":[{\"media\":0,\"start_us\":0,\"duration_us\":1500000,\"source_us\":0,\"source_duration_us\":1500000,\"volume\":0.5,\"channel\":2}]}]}");
    EXPECT_EQ(revision(snapshot).size(), 64u);
    // The list already holds a and b by now, so the second snapshot adds nothing to it and the
    // revision repeats.
    EXPECT_EQ(revision(snapshot), revision(mcpSnapshot(t, shared))) << "nothing changed";
}

TEST(Snapshot, TheRevisionFollowsEveryChangeAndMediaKeepTheirPlaces)
{
    auto a = medium("a.mov"), b = medium("b.mov"), c = medium("c.mov");
    const EditTimeline base = twoLanes(a, b);
    SharedMedia shared;
    const std::string original = revision(mcpSnapshot(base, shared));
    const std::vector<std::function<void(EditTimeline&)>> changes {
        [](EditTimeline& t) { t.name = "Other"; },
        [](EditTimeline& t) { t.fps = 30; },
        [](EditTimeline& t) { t.width = 1280; },
        [](EditTimeline& t) { t.height = 720; },
        [](EditTimeline& t) { t.grade.warmth = 0.5; },
        [](EditTimeline& t) { t.lanes[0].shots[1].start += 1; },
        [](EditTimeline& t) { t.lanes[1].shots[0].volume = 1; },
        [](EditTimeline& t) { t.lanes[1].shots[0].channel = 1; },
    };
    // The variants all keep media a and b, so the shared list stays at two entries and a new
    // revision comes from the changed field alone.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EditTimeline changed = base;
        changes[i](changed);
        EXPECT_NE(revision(mcpSnapshot(changed, shared)), original) << "change " << i;
    }
    // A medium no lane uses any more keeps its place; a new one comes after it.
    EditTimeline later = base;
    later.lanes[0].shots[1].medium = c;
    const Json snapshot = mcpSnapshot(later, shared);
    ASSERT_EQ(shared.size(), 3u);
    EXPECT_EQ(snapshot["media"][1]["name"], "b.mov");
    EXPECT_EQ(snapshot["tracks"][0]["clips"][1]["media"], 2);
}

TEST(RemoteApply, AcceptsWhatIsWithinTheLimitsAndKeepsSeenMediaAsOriginals)
{
    auto a = medium("a.mov", 10'000'000), b = medium("b.mov", 2'000'000), c = medium("c.mov");
    EditTimeline t = twoLanes(a, b);
    t.originals.set("take-1", b);
    SharedMedia shared { a, b, c, medium("d.mov") };
    const std::vector<Lane>* lanes = &t.lanes;
    // Source end 1 ms past the medium, speed 0.01, a clip that starts where the one before ends,
    // and another lane overlapping the first.
    applyRemote(t, shared,
        remote(clip(1, 0, 100'000'000, 1'000, 1'000'000) + "," + clip(1, 100'000'000, 1'000'000, 1'000'000, 1'001'000, "8"),
            "[0.5,-1,1,0]", ",{\"kind\":\"audio\",\"clips\":[" + clip(0, 0, 1'000'000, 0, 1'000'000, "0") + "]}"));
    EXPECT_EQ(&t.lanes, lanes);
    ASSERT_EQ(t.lanes.size(), 2u);
    EXPECT_TRUE(t.lanes[1].audio);
    // Both clips sit on a limit. The first spreads 1 s of source over 100 s, a speed of 0.01. The
    // second ends at 1'000'000 + 1'001'000 = 2'001'000, which is 1'000 past b's 2'000'000.
    EXPECT_EQ(t.lanes[0].shots[1].medium, b);
    EXPECT_EQ(t.lanes[0].shots[1].volume, 8);
    EXPECT_EQ(t.grade, (Grade { -1, 0.5, 1, 0 }));
    EXPECT_EQ(t.name, "Cut «один»");
    EXPECT_EQ(*t.originals.find("mcp-0"), a);
    EXPECT_EQ(t.originals.find("mcp-1"), nullptr) << "b was an original already";
    // The number in the key is the medium's place in the shared list; the medium at 3 is kept
    // though no clip uses it.
    EXPECT_EQ(*t.originals.find("mcp-3"), shared[3]);
}

TEST(RemoteApply, RefusesAnythingOutsideTheRulesAndChangesNothing)
{
    auto a = medium("a.mov", 10'000'000), b = medium("b.mov", 2'000'000);
    const std::string ok = clip(0, 0, 1'000'000, 0, 1'000'000);
    // Several cases sit just past a limit. Source end: 1'001 + 2'000'000 is 1'001 past b's
    // 2'000'000, where 1'000 is accepted. Speed: 900'000 / 100'000'000 = 0.009, and 1'010'000 /
    // 10'000 = 101. In the two cases near the end of time, adding the length overflows a signed
    // 64-bit integer, so a check cannot simply add and compare.
    const std::vector<std::pair<std::string, Json>> refused {
        { "grade of three", remote(ok, "[0,0,0]") },
        { "grade beyond 1", remote(ok, "[0,0,0,1.01]") },
        { "grade not numbers", remote(ok, "[0,0,0,\"1\"]") },
        { "no grade", readJson("{\"tracks\":[]}") },
        { "tracks not an array", readJson("{\"grade\":[0,0,0,0],\"tracks\":{}}") },
        { "unknown kind", readJson("{\"grade\":[0,0,0,0],\"tracks\":[{\"kind\":\"title\",\"clips\":[]}]}") },
        { "1 µs of overlap", remote(ok + "," + clip(0, 999'999, 1'000'000, 0, 1'000'000)) },
        { "source 1001 µs past the end", remote(clip(1, 0, 1'000'000, 1'001, 2'000'000)) },
        { "speed 0.009", remote(clip(0, 0, 100'000'000, 0, 900'000)) },
        { "speed 101", remote(clip(0, 0, 10'000, 0, 1'010'000)) },
        { "volume above 8", remote(clip(0, 0, 1'000'000, 0, 1'000'000, "8.5")) },
        { "negative source", remote(clip(0, 0, 1'000'000, -1, 1'000'000)) },
        { "no length", remote(clip(0, 0, 0, 0, 1'000'000)) },
        { "media outside the list", remote(clip(2, 0, 1'000'000, 0, 1'000'000)) },
        { "negative media", remote(clip(-1, 0, 1'000'000, 0, 1'000'000)) },
        { "start near the end of time", remote(clip(0, 9'223'372'036'854'775'000, 1'000'000, 0, 1'000'000)) },
        { "source near the end of time", remote(clip(0, 0, 1'000'000, 9'223'372'036'854'775'000, 1'000'000)) },
        { "integer as text", readJson("{\"grade\":[0,0,0,0],\"tracks\":[{\"kind\":\"video\",\"clips\":[{\"media\":\"0\"}]}]}") },
        { "a missing key", readJson("{\"grade\":[0,0,0,0],\"tracks\":[{\"kind\":\"video\",\"clips\":[{\"media\":0}]}]}") },
        { "a real where an integer goes", remote("{\"media\":0.0,\"start_us\":0,\"duration_us\":1000000,\"source_us\":0,"
                                                 "\"source_duration_us\":1000000,\"volume\":1.0,\"channel\":1}") },
    };
    for (const auto& [what, body] : refused) {
        EditTimeline t = twoLanes(a, b);
        const SharedMedia shared { a, b };
        EXPECT_ANY_THROW(applyRemote(t, shared, body)) << what;
        EXPECT_EQ(text(t, shared), text(twoLanes(a, b), shared)) << what;
        // Originals are not part of the snapshot text, so they need a check of their own.
        EXPECT_TRUE(t.originals.empty()) << what;
    }
    EditTimeline t = twoLanes(a, b);
    try {
        // The table accepts any exception; here the type and the message are fixed as well.
        applyRemote(t, { a, b }, readJson("{\"grade\":[0,0,0,0],\"tracks\":[]}"));
        FAIL();
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Некорректный или пустой таймлайн.");
    }
}
