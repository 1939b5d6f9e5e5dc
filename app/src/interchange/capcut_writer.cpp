// Writing a CapCut draft: each lane a track, each shot a segment with its own speed material, each
// (medium, lane kind) one video, photo or audio material pointing at the medium's file in the package.
#include "interchange/capcut.h"

#include "core/json.h"
#include "core/secure_random.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace reelwick {

// Turns an edit timeline into the JSON texts of a draft, returned as pairs of package path and
// content; no file is touched here. One pass over the enabled lanes gives each shot a material
// (made on first use), a speed entry and a segment, in that order, because the segment refers to
// the other two by id. The lists gathered on the way then become the draft, and a project and a
// meta text are built around it. All three share one timeline id and one clock reading, which is
// what ties them together.
std::string draftId()
{
    auto bytes = secureRandomBytes(16);
    std::string digits = hexText(bytes.data(), bytes.size());
    // Counted from zero, digits 12 and 16 open the third and fourth groups, where a UUID keeps its
    // version and variant. Fixing them to 4 and a makes the random digits a well-formed version 4
    // UUID, so this must come before the dashes shift the positions.
    digits[12] = '4';
    digits[16] = 'a';
    std::string id = digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-"
        + digits.substr(16, 4) + "-" + digits.substr(20, 12);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return id;
}

namespace {

Json range(std::int64_t start, std::int64_t duration)
{
    Json object = Json::object();
    object["start"] = start;
    object["duration"] = duration;
    return object;
}

// The object is taken by value so that a partly filled one can be moved in and completed. A key it
// already holds would be replaced by an empty array, so the keys must not name lists that are
// already filled.
Json emptyLists(std::initializer_list<const char*> keys, Json object = Json::object())
{
    for (const char* key : keys)
        object[key] = Json::array();
    return object;
}

// The audio flag tells which kind of lane uses the medium, not what the medium is: the same video
// file yields a "video" material on a picture lane and "extract_music" on a sound lane.
Json material(const Medium& medium, const std::string& packageName, bool audio)
{
    Json object = Json::object();
    object["id"] = draftId();
    object["path"] = packageName;
    // A photo's material lasts three hours, as CapCut writes it: a still has no end of its own.
    const bool photo = medium.kind == MediumKind::still;
    // Times are in microseconds: 3 × 3600 × 1,000,000 = 10,800,000,000, which does not fit in 32
    // bits.
    object["duration"] = photo ? std::int64_t(10'800'000'000) : medium.duration;
    object["material_name"] = fileName(packageName);
    object["name"] = fileName(packageName);
    object["local_id"] = "";
    object["type"] = audio ? (medium.kind == MediumKind::sound ? "music" : "extract_music") : photo ? "photo" : "video";
    object["width"] = medium.width;
    object["height"] = medium.height;
    object["has_audio"] = hasSound(medium);
    if (!audio) {
        // Corners are fractions of the picture, so 0 and 1 keep the whole frame.
        Json crop = Json::object();
        crop["upper_left_x"] = 0.0;
        crop["upper_left_y"] = 0.0;
        crop["upper_right_x"] = 1.0;
        crop["upper_right_y"] = 0.0;
        crop["lower_left_x"] = 0.0;
        crop["lower_left_y"] = 1.0;
        crop["lower_right_x"] = 1.0;
        crop["lower_right_y"] = 1.0;
        object["crop"] = crop;
    }
    return object;
}

Json segment(
    const Shot& shot, const std::string& materialId, const std::string& speedId, int laneIndex, bool audio)
{
    // Source time over timeline time: 4 s of source shown in 2 s gives 2.0. The length must not be
    // zero, and the speed entry made in writeDraft has to carry the same ratio.
    double speed = double(shot.span) / double(shot.length);
    Json object = Json::object();
    object["id"] = draftId();
    object["material_id"] = materialId;
    object["source_timerange"] = range(shot.source, shot.span);
    object["target_timerange"] = range(shot.start, shot.length);
    object["render_timerange"] = range(0, 0);
    object["speed"] = speed;
    object["volume"] = shot.volume;
    // A muted shot has no level to remember, so 1 stands in and the field is never zero.
    object["last_nonzero_volume"] = shot.volume != 0 ? Json(shot.volume) : Json(1);
    object["visible"] = true;
    object["reverse"] = false;
    object["extra_material_refs"] = Json::array({ speedId });
    object["render_index"] = laneIndex;
    object["track_render_index"] = laneIndex;
    object["common_keyframes"] = Json::array();
    object["keyframe_refs"] = Json::array();
    if (!audio) {
        Json clip = Json::object();
        clip["scale"] = { { "x", 1.0 }, { "y", 1.0 } };
        clip["transform"] = { { "x", 0.0 }, { "y", 0.0 } };
        clip["rotation"] = 0.0;
        clip["alpha"] = 1.0;
        clip["flip"] = { { "horizontal", false }, { "vertical", false } };
        object["clip"] = clip;
        object["uniform_scale"] = { { "on", true }, { "value", 1.0 } };
    }
    return object;
}

} // namespace

std::vector<std::pair<std::string, std::string>> writeDraft(
    const EditTimeline& timeline, const MediaPaths& names)
{
    const std::string timelineId = draftId();
    const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                                 .count();

    Json videos = Json::array(), audios = Json::array(), speeds = Json::array(), tracks = Json::array();
    // Keyed by medium and lane kind, so ten shots of one video on picture lanes share a material,
    // while its use on a sound lane gets a second one.
    std::map<std::pair<const Medium*, bool>, std::string> materialIds;
    // A draft cannot pick channels: a stereo pair becomes one segment of the whole sound, else its
    // two halves would each play the whole sound and double it.
    const std::map<const Shot*, int> pairs = stereoPairs(timeline);
    for (std::size_t laneIndex = 0; laneIndex < timeline.lanes.size(); ++laneIndex) {
        const Lane& lane = timeline.lanes[laneIndex];
        // A draft cannot mark a lane as off: such a lane is left out.
        if (!lane.enabled) continue;
        Json segments = Json::array();
        // Starts false for a lane without shots, so an empty enabled lane still gets a track; only
        // a lane whose shots were all skipped as second halves is dropped.
        bool onlyRightHalves = !lane.shots.empty();
        for (const Shot& shot : lane.shots) {
            // Pairs are looked up by the shot's address, so the loop must go over references; a
            // copy would never be found.
            if (auto side = pairs.find(&shot); side != pairs.end() && side->second == 1) continue;
            onlyRightHalves = false;
            // Indexing creates an empty id on first use, and assigning through the reference
            // records the new one for later shots.
            std::string& materialId = materialIds[{ shot.medium.get(), lane.audio }];
            if (materialId.empty()) {
                Json made = material(*shot.medium, names.at(shot.medium), lane.audio);
                materialId = made["id"].get<std::string>();
                (lane.audio ? audios : videos).push_back(std::move(made));
            }
            Json speed = Json::object();
            speed["id"] = draftId();
            speed["type"] = "speed";
            speed["mode"] = 0;
            speed["speed"] = double(shot.span) / double(shot.length);
            speed["curve_speed"] = nullptr;
            // The id is copied out before the entry is moved into the list.
            std::string speedId = speed["id"].get<std::string>();
            speeds.push_back(std::move(speed));
            // The lane's index in the timeline is passed on, so skipped lanes leave gaps in the
            // render indexes.
            segments.push_back(segment(shot, materialId, speedId, int(laneIndex), lane.audio));
        }
        if (onlyRightHalves) continue;
        Json track = Json::object();
        track["id"] = draftId();
        track["type"] = lane.audio ? "audio" : "video";
        track["attribute"] = 0;
        track["flag"] = 0;
        track["name"] = "";
        track["is_default_name"] = true;
        track["segments"] = std::move(segments);
        tracks.push_back(std::move(track));
    }

    Json draft = Json::object();
    draft["id"] = timelineId;
    draft["name"] = timeline.name;
    draft["version"] = 360000;
    draft["new_version"] = "179.0.0";
    draft["duration"] = timeline.duration();
    draft["fps"] = double(timeline.fps);
    draft["canvas_config"] = { { "ratio", "original" }, { "width", timeline.width },
        { "height", timeline.height }, { "background", nullptr } };
    draft["config"] = { { "maintrack_adsorb", true }, { "video_mute", false } };
    draft["platform"]
        = { { "app_id", 359289 }, { "app_source", "cc" }, { "os", "mac" }, { "app_version", "9.1.0" } };
    // The draft counts in whole seconds, while the project and meta below keep the microseconds of
    // the same reading.
    draft["create_time"] = now / 1000000;
    draft["update_time"] = now / 1000000;
    draft["keyframes"] = emptyLists(
        { "videos", "audios", "texts", "stickers", "filters", "adjusts", "handwrites", "effects" });
    Json materials = Json::object();
    materials["videos"] = std::move(videos);
    materials["audios"] = std::move(audios);
    materials["speeds"] = std::move(speeds);
    // Only lists this writer never fills are named here, so the videos, audios and speeds moved in
    // survive.
    draft["materials"] = emptyLists({ "texts", "stickers", "effects", "transitions", "canvases",
                                        "material_animations", "video_effects", "sound_channel_mappings" },
        std::move(materials));
    draft["tracks"] = std::move(tracks);

    Json project = Json::object();
    project["id"] = draftId();
    project["main_timeline_id"] = timelineId;
    project["version"] = 0;
    project["create_time"] = now;
    project["update_time"] = now;
    project["config"] = { { "color_space", 0 }, { "mixed_track_mode_on", false },
        { "render_index_track_mode_on", true }, { "use_float_render", false } };
    Json entry = Json::object();
    entry["id"] = timelineId;
    entry["name"] = timeline.name;
    entry["is_marked_delete"] = false;
    entry["create_time"] = now;
    entry["update_time"] = now;
    project["timelines"] = Json::array({ entry });

    Json meta = Json::object();
    meta["draft_id"] = timelineId;
    meta["draft_name"] = timeline.name;
    meta["draft_fold_path"] = "";
    meta["draft_root_path"] = "";
    meta["draft_type"] = "";
    meta["tm_duration"] = timeline.duration();
    meta["tm_draft_create"] = now;
    meta["tm_draft_modified"] = now;
    meta["draft_materials"] = Json::array();

    // Serialized once, so the copy at the top and the one in the timeline's folder are identical.
    std::string draftText = writeJson(draft);
    return {
        { "draft_info.json", draftText },
        { "Timelines/" + timelineId + "/draft_info.json", draftText },
        { "Timelines/project.json", writeJson(project) },
        { "draft_meta_info.json", writeJson(meta) },
    };
}

} // namespace reelwick
