/*
 * Turns a timeline into plain JSON without changing it. Each medium is listed once, and the clips
 * and originals refer to it by its position in that list, so the media must be numbered before
 * either is written. Keys ending in "_us" carry times in microseconds.
 */
#include "timeline_json.h"

#include <map>

namespace reelwick::convert {

Json describe(const EditTimeline& timeline)
{
    const auto media = timeline.allMedia();
    // Keyed by address, so two media that share a name or path keep separate numbers.
    std::map<const Medium*, std::size_t> index;
    Json mediaList = Json::array();
    for (std::size_t i = 0; i < media.size(); ++i) {
        const Medium& m = *media[i];
        index[&m] = i;
        Json entry = Json::object();
        entry["path"] = m.path;
        entry["name"] = m.name;
        entry["duration_us"] = m.duration;
        entry["width"] = m.width;
        entry["height"] = m.height;
        entry["fps"] = double(m.fps);
        // Tells whether the medium has a file, not where it lies.
        entry["file"] = m.file.has_value();
        mediaList.push_back(std::move(entry));
    }
    Json originals = Json::object();
    // at() throws for a medium that is not in the list, so allMedia() has to cover the originals
    // as well as the media of every shot.
    for (const auto& [key, medium] : timeline.originals)
        originals[key] = index.at(medium.get());
    Json tracks = Json::array();
    for (const Lane& lane : timeline.lanes) {
        Json clips = Json::array();
        for (const Shot& shot : lane.shots) {
            Json clip = Json::object();
            // Counts from 0: a clip that uses the second medium in the list gets 1.
            clip["media"] = index.at(shot.medium.get());
            clip["start_us"] = shot.start;
            clip["duration_us"] = shot.length;
            clip["source_us"] = shot.source;
            clip["source_duration_us"] = shot.span;
            clip["volume"] = double(shot.volume);
            clip["channel"] = shot.channel;
            clips.push_back(std::move(clip));
        }
        Json track = Json::object();
        track["kind"] = lane.audio ? "audio" : "video";
        track["clips"] = std::move(clips);
        tracks.push_back(std::move(track));
    }
    Json grade = Json::object();
    grade["light"] = timeline.grade.light;
    grade["contrast"] = timeline.grade.contrast;
    grade["saturation"] = timeline.grade.saturation;
    grade["warmth"] = timeline.grade.warmth;
    Json warnings = Json::array();
    for (const auto& text : timeline.warnings)
        warnings.push_back(text);

    Json out = Json::object();
    out["name"] = timeline.name;
    out["fps"] = double(timeline.fps);
    out["width"] = timeline.width;
    out["height"] = timeline.height;
    out["grade"] = std::move(grade);
    out["warnings"] = std::move(warnings);
    // What the file held that the timeline does not, by kind.
    Json losses = Json::array();
    // An array of objects, so a timeline without losses gives an empty array and not a missing
    // key.
    for (const auto& [loss, count] : timeline.losses)
        losses.push_back(Json { { "kind", lossKey(loss) }, { "count", count } });
    out["losses"] = std::move(losses);
    out["media"] = std::move(mediaList);
    out["originals"] = std::move(originals);
    out["tracks"] = std::move(tracks);
    return out;
}

} // namespace reelwick::convert
