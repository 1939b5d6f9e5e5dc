/*
 * Turns a timeline into the JSON an assistant sees, fingerprints that JSON, and takes an edited
 * timeline back. Clips name their medium by its index in the shared media list, which
 * mcpSnapshot() extends and applyRemote() looks up, so both must be given the same list.
 * applyRemote() does not compare revisions; its caller does that first.
 */
#include "bridge/snapshot.h"

#include "core/errors.h"
#include "core/sha256.h"

#include <algorithm>
#include <cmath>

namespace reelwick {

namespace {
// Gives the list's size when the medium is absent, which mcpSnapshot() takes as the sign to append
// it.
std::size_t positionOf(const SharedMedia& sharedMedia, const MediumRef& medium)
{
    return std::size_t(std::find(sharedMedia.begin(), sharedMedia.end(), medium) - sharedMedia.begin());
}

// Absent and null both throw here; integerField() already throws for reals such as 5.0.
std::int64_t requiredInteger(const Json& clip, const char* key)
{
    const std::optional<std::int64_t> value = integerField(clip, key);
    if (!value) throw TypeError(std::string("\"") + key + "\" is missing");
    return *value;
}

// a + b, or nothing when the sum leaves the 64-bit range.
std::optional<std::int64_t> sum(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}
} // namespace

Json mcpSnapshot(const EditTimeline& timeline, SharedMedia& sharedMedia)
{
    for (const MediumRef& medium : timeline.allMedia())
        if (positionOf(sharedMedia, medium) == sharedMedia.size()) sharedMedia.push_back(medium);

    Json media = Json::array();
    // Lists media no longer on the timeline too, so indices hold: if [A, B] was shared and C
    // replaces A, the list becomes [A, B, C] and B is still 1.
    for (const MediumRef& medium : sharedMedia)
        media.push_back(Json { { "name", medium->name }, { "duration_us", medium->duration } });
    Json tracks = Json::array();
    for (const Lane& lane : timeline.lanes) {
        Json clips = Json::array();
        for (const Shot& shot : lane.shots)
            clips.push_back(Json { { "media", positionOf(sharedMedia, shot.medium) }, { "start_us", shot.start },
                { "duration_us", shot.length }, { "source_us", shot.source }, { "source_duration_us", shot.span },
                { "volume", shot.volume }, { "channel", shot.channel } });
        tracks.push_back(Json { { "kind", lane.audio ? "audio" : "video" }, { "clips", std::move(clips) } });
    }
    const Grade& g = timeline.grade;
    return Json { { "name", timeline.name }, { "fps", timeline.fps }, { "width", timeline.width },
        { "height", timeline.height }, { "media", std::move(media) },
        { "grade", Json::array({ g.light, g.contrast, g.saturation, g.warmth }) }, { "tracks", std::move(tracks) } };
}

std::string revision(const Json& snapshot)
{
    // Key order is part of the text, so reordering the fields in mcpSnapshot() changes the
    // revision of an unchanged timeline.
    const std::string text = writeJson(snapshot);
    Sha256 hash;
    hash.update(text.data(), text.size());
    return hash.hex();
}

void applyRemote(EditTimeline& timeline, const SharedMedia& sharedMedia, const Json& remote)
{
    if (!remote.is_object()) throw TypeError("the timeline is not an object");
    const Json* gradeValues = fieldOrNull(remote, "grade");
    if (!gradeValues || !gradeValues->is_array() || gradeValues->size() != 4) throw FormatError();
    double grade[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& value = (*gradeValues)[i];
        if (!value.is_number()) throw FormatError();
        grade[i] = value.get<double>();
        // NaN would slip through both comparisons, hence the separate finiteness test.
        if (!std::isfinite(grade[i]) || grade[i] < -1 || grade[i] > 1) throw FormatError();
    }

    const Json* tracks = fieldOrNull(remote, "tracks");
    if (!tracks || !tracks->is_array()) throw FormatError();
    std::vector<Lane> lanes;
    for (const Json& track : *tracks) {
        const std::optional<std::string> kind = textField(track, "kind");
        if (kind != "audio" && kind != "video") throw FormatError();
        const Json* clips = fieldOrNull(track, "clips");
        if (!clips || !clips->is_array()) throw FormatError();
        Lane lane;
        lane.audio = *kind == "audio";
        // Starting at 0 for each track refuses negative starts as well as overlaps. After a clip
        // from 0 to 2000000, a start of 1999999 fails and 2000000 passes; gaps are allowed.
        std::int64_t previousEnd = 0;
        for (const Json& clip : *clips) {
            const std::int64_t position = requiredInteger(clip, "media");
            Shot shot;
            shot.start = requiredInteger(clip, "start_us");
            shot.length = requiredInteger(clip, "duration_us");
            shot.source = requiredInteger(clip, "source_us");
            shot.span = requiredInteger(clip, "source_duration_us");
            shot.channel = requiredInteger(clip, "channel");
            const std::optional<double> volume = numberField(clip, "volume");
            if (!volume) throw TypeError("\"volume\" is missing");
            shot.volume = *volume;
            // Must come before the lookup below, which does not check its index.
            if (position < 0 || std::uint64_t(position) >= sharedMedia.size()) throw FormatError();
            shot.medium = sharedMedia[std::size_t(position)];

            const std::optional<std::int64_t> end = sum(shot.start, shot.length);
            const std::optional<std::int64_t> sourceEnd = sum(shot.source, shot.span);
            // A clip may read up to 1000 µs past its medium's end: with a duration of 5000000, a
            // source end of 5001000 passes and 5001001 fails.
            const std::optional<std::int64_t> reach = sum(shot.medium->duration, 1000);
            // A zero length yields infinity or NaN here rather than a trap, and `shot.length > 0`
            // then refuses the clip. A span of 2000000 over a length of 1000000 is speed 2.
            const double speed = double(shot.span) / double(shot.length);
            // The three sums are tested for overflow before `*sourceEnd` and `*reach` are read, so
            // their order matters.
            const bool valid = shot.start >= previousEnd && shot.length > 0 && shot.span > 0 && shot.source >= 0
                && end && sourceEnd && reach && *sourceEnd <= *reach && shot.volume >= 0 && shot.volume <= 8
                && speed >= 0.01 && speed <= 100;
            if (!valid) throw FormatError();
            previousEnd = *end;
            lane.shots.push_back(std::move(shot));
        }
        lanes.push_back(std::move(lane));
    }
    // A scratch timeline, built only to run the model's own checks while the real one is
    // untouched. `lanes` is not moved in, because it is still needed below.
    EditTimeline replacement(timeline.name, timeline.fps, timeline.width, timeline.height, lanes);
    replacement.validate();

    // Nothing can fail from here on.
    for (std::size_t i = 0; i < sharedMedia.size(); ++i) {
        const MediumRef& medium = sharedMedia[i];
        const bool kept = std::any_of(timeline.originals.begin(), timeline.originals.end(),
            [&](const auto& entry) { return entry.second == medium; });
        // The number is the medium's index in the shared list, so the third one becomes "mcp-2"; a
        // medium already kept under another key is not added twice.
        if (!kept) timeline.originals.set("mcp-" + std::to_string(i), medium);
    }
    timeline.lanes.clear();
    for (Lane& lane : lanes)
        timeline.lanes.push_back(std::move(lane));
    // The array runs light, contrast, saturation, warmth, as mcpSnapshot() writes it; the first
    // two trade places in this initializer.
    timeline.grade = Grade { grade[1], grade[0], grade[2], grade[3] };
}

} // namespace reelwick
