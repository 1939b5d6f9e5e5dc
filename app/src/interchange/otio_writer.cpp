// Writing OpenTimelineIO: one track per lane (more where a lane's shots overlap, as a track plays one
// item at a time), gaps between shots, speed as a linear time warp, volume and channel under our own
// metadata key, and a muted sound shot disabled, which every reader understands.
#include "interchange/otio.h"

#include "core/json.h"
#include "core/uri.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace reelwick {

namespace {

// A time at `rate`: whole frames where the time is one, the exact real count otherwise.
Json rationalTime(std::int64_t microseconds, double rate)
{
    const double frames = std::round(double(microseconds) * rate / 1e6);
    const double exact = std::llround(frames * 1e6 / rate) == microseconds ? frames : double(microseconds) * rate / 1e6;
    return Json { { "OTIO_SCHEMA", "RationalTime.1" }, { "rate", rate }, { "value", exact } };
}

Json timeRange(Json start, Json duration)
{
    return Json { { "OTIO_SCHEMA", "TimeRange.1" }, { "duration", std::move(duration) },
        { "start_time", std::move(start) } };
}

Json itemBase(const char* schema, const std::string& name)
{
    return Json { { "OTIO_SCHEMA", schema }, { "metadata", Json::object() }, { "name", name } };
}

// The shots of a lane in order of start, dealt to as few runs as keep each run free of overlaps.
std::vector<std::vector<const Shot*>> runsOf(const Lane& lane)
{
    std::vector<const Shot*> ordered;
    for (const Shot& shot : lane.shots)
        ordered.push_back(&shot);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Shot* a, const Shot* b) { return a->start < b->start; });
    std::vector<std::vector<const Shot*>> runs;
    for (const Shot* shot : ordered) {
        auto run = std::find_if(runs.begin(), runs.end(),
            [&](const auto& taken) { return taken.back()->start + taken.back()->length <= shot->start; });
        if (run == runs.end())
            runs.push_back({ shot });
        else
            run->push_back(shot);
    }
    return runs;
}

class OtioWriter {
public:
    OtioWriter(const EditTimeline& timeline, const MediaPaths& paths)
        : m_timeline(timeline)
        , m_paths(paths)
    {
    }

    std::string write()
    {
        Json tracks = Json::array();
        int videoNumber = 0;
        int audioNumber = 0;
        for (const Lane& lane : m_timeline.lanes)
            for (const auto& run : runsOf(lane)) {
                const std::string name = lane.audio ? "A" + std::to_string(++audioNumber)
                                                    : "V" + std::to_string(++videoNumber);
                tracks.push_back(track(lane, run, name));
            }
        Json stack = itemBase("Stack.1", "tracks");
        stack["source_range"] = nullptr;
        stack["effects"] = Json::array();
        stack["markers"] = Json::array();
        stack["enabled"] = true;
        stack["children"] = std::move(tracks);

        const Grade& grade = m_timeline.grade;
        Json ours { { "fps", m_timeline.fps }, { "width", m_timeline.width }, { "height", m_timeline.height },
            { "grade",
                { { "contrast", grade.contrast }, { "light", grade.light }, { "saturation", grade.saturation },
                    { "warmth", grade.warmth } } } };
        Json timeline = itemBase("Timeline.1", m_timeline.name);
        timeline["metadata"]["reelwick"] = std::move(ours);
        timeline["global_start_time"] = rationalTime(m_timeline.timecodeStart.value_or(0), m_timeline.fps);
        timeline["tracks"] = std::move(stack);
        // Indented, as OpenTimelineIO files are meant to be read by people too.
        return writeJson(timeline, 4);
    }

private:
    Json track(const Lane& lane, const std::vector<const Shot*>& run, const std::string& name) const
    {
        Json children = Json::array();
        std::int64_t cursor = 0;
        const Shot* previous = nullptr;
        for (const Shot* shot : run) {
            if (shot->start > cursor) children.push_back(gap(cursor, shot->start));
            // A transition sits between the two clips of its cut.
            if (shot->transitionIn && previous && previous->start + previous->length == shot->start)
                children.push_back(transition(*shot->transitionIn));
            children.push_back(clip(lane, *shot));
            cursor = shot->start + shot->length;
            previous = shot;
        }
        Json track = itemBase("Track.1", name);
        track["source_range"] = nullptr;
        track["effects"] = Json::array();
        track["markers"] = Json::array();
        track["enabled"] = lane.enabled;
        track["children"] = std::move(children);
        track["kind"] = lane.audio ? "Audio" : "Video";
        return track;
    }

    // The duration from `from` to `to` as the difference of their places at the timeline's rate, so
    // that items laid end to end land exactly on their times.
    Json span(std::int64_t from, std::int64_t to) const
    {
        const double rate = m_timeline.fps;
        Json duration = rationalTime(to, rate);
        duration["value"] = duration["value"].get<double>() - rationalTime(from, rate)["value"].get<double>();
        return duration;
    }

    // A dissolve is SMPTE's; a dip, which OpenTimelineIO does not name, keeps its colour with us.
    Json transition(const Transition& transition) const
    {
        Json made = itemBase("Transition.1", "");
        made["transition_type"] = transition.kind == TransitionKind::dip ? "Custom_Transition" : "SMPTE_Dissolve";
        made["in_offset"] = rationalTime(transition.before, m_timeline.fps);
        made["out_offset"] = rationalTime(transition.after, m_timeline.fps);
        made["metadata"]["reelwick"] = { { "kind", transitionKindKey(transition.kind) }, { "curve", curveKey(transition.curve) } };
        if (transition.kind == TransitionKind::dip) made["metadata"]["reelwick"]["colour"] = colourKey(transition.colour).substr(7);
        return made;
    }

    Json gap(std::int64_t from, std::int64_t to) const
    {
        Json gap = itemBase("Gap.1", "");
        gap["source_range"] = timeRange(rationalTime(0, m_timeline.fps), span(from, to));
        gap["effects"] = Json::array();
        gap["markers"] = Json::array();
        gap["enabled"] = true;
        return gap;
    }

    Json clip(const Lane& lane, const Shot& shot) const
    {
        const Medium& medium = *shot.medium;
        const double mediumRate = medium.fps > 0 ? medium.fps : m_timeline.fps;
        Json reference = this->reference(medium, mediumRate);

        Json effects = Json::array();
        if (shot.span != shot.length) {
            Json warp = itemBase("LinearTimeWarp.1", "");
            warp["effect_name"] = "LinearTimeWarp";
            warp["time_scalar"] = double(shot.span) / double(shot.length);
            effects.push_back(std::move(warp));
        }
        Json clip = itemBase("Clip.2", medium.name);
        clip["metadata"]["reelwick"] = { { "volume", shot.volume }, { "channel", shot.channel } };
        // OpenTimelineIO names no fades: they ride with ours, in seconds.
        for (const auto& [key, fade] : { std::pair<const char*, const Fade&> { "fade_in", shot.fadeIn }, { "fade_out", shot.fadeOut } })
            if (fade.length > 0)
                clip["metadata"]["reelwick"][key] = { { "seconds", double(fade.length) / 1e6 },
                    { "curve", curveKey(fade.curve) } };
        clip["source_range"]
            = timeRange(rationalTime(shot.source, mediumRate), span(shot.start, shot.start + shot.length));
        clip["effects"] = std::move(effects);
        clip["markers"] = Json::array();
        // A silent sound shot is off; a picture keeps showing whatever its sound.
        clip["enabled"] = !lane.audio || shot.volume > 0;
        clip["media_references"] = { { "DEFAULT_MEDIA", std::move(reference) } };
        clip["active_media_reference_key"] = "DEFAULT_MEDIA";
        return clip;
    }

    // The medium as OpenTimelineIO names it: a file (a video, a still, a sound), an image sequence or
    // a solid colour generator.
    Json reference(const Medium& medium, double mediumRate) const
    {
        const bool colour = medium.kind == MediumKind::colour;
        const bool sequence = medium.kind == MediumKind::sequence;
        Json reference = itemBase(colour ? "GeneratorReference.1" : sequence ? "ImageSequenceReference.1" : "ExternalReference.1",
            medium.name);
        reference["available_range"] = medium.duration > 0 && hasEnd(medium)
            ? timeRange(rationalTime(0, mediumRate), rationalTime(medium.duration, mediumRate))
            : Json(nullptr);
        reference["available_image_bounds"] = nullptr;
        if (colour) {
            char hex[16];
            if ((medium.colour & 0xff) == 0xff)
                std::snprintf(hex, sizeof hex, "#%06x", unsigned(medium.colour >> 8));
            else
                std::snprintf(hex, sizeof hex, "#%08x", unsigned(medium.colour));
            reference["generator_kind"] = "SolidColor";
            reference["parameters"] = { { "color", hex } };
            return reference;
        }
        const std::string path = pathOf(medium);
        if (!sequence) {
            reference["target_url"] = path;
            return reference;
        }
        // "…/plate.%04d.exr": the folder, the name around the frame number, and its padding.
        const std::size_t slash = path.rfind('/');
        const std::string base = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        std::string prefix, suffix;
        std::int64_t padding = 0;
        bool marked = false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            std::string& side = marked ? suffix : prefix;
            if (name[i] == '%' && i + 1 < name.size() && name[i + 1] == '%') {
                side += '%';
                ++i;
            } else if (name[i] == '%' && !marked) {
                std::size_t j = i + 1;
                while (j < name.size() && name[j] >= '0' && name[j] <= '9')
                    padding = padding * 10 + (name[j++] - '0');
                marked = true;
                i = j;
            } else {
                side += name[i];
            }
        }
        reference["target_url_base"] = base;
        reference["name_prefix"] = prefix;
        reference["name_suffix"] = suffix;
        reference["start_frame"] = medium.firstFrame;
        reference["frame_step"] = 1;
        reference["rate"] = mediumRate;
        reference["frame_zero_padding"] = padding;
        reference["missing_frame_policy"] = "error";
        return reference;
    }

    std::string pathOf(const Medium& medium) const
    {
        for (const auto& [known, path] : m_paths)
            if (known.get() == &medium) return path;
        return medium.path;
    }

    const EditTimeline& m_timeline;
    const MediaPaths& m_paths;
};

} // namespace

std::string writeOtio(const EditTimeline& timeline, const MediaPaths& paths)
{
    return OtioWriter(timeline, paths).write();
}

std::string fileUrl(const std::string& absolutePath)
{
    return "file://" + percentEncodedPath(absolutePath);
}

} // namespace reelwick
