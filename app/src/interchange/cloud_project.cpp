/*
 * Turns the beats of a project's assembly into a new timeline of shots laid end to end over the
 * original takes. Each beat is checked on the way, and one bad beat gives up the whole rough cut
 * with an empty result. The shots use media from a clone of the timeline, so stretching a duration
 * leaves the caller's media alone. If the timeline is a single shot on a single lane, the sound of
 * that shot is laid under the cut.
 */
#include "interchange/cloud_project.h"

#include "core/numbers.h"

#include <cmath>

namespace reelwick {

const char* const roughCutWarning
    = "Черновой монтаж по оригиналам. Титры и графика есть в контрольном ролике.";

std::optional<EditTimeline> sourceAssembly(const EditTimeline& timeline)
{
    if (!timeline.project.is_object()) return std::nullopt;
    auto assembly = timeline.project.find("assembly");
    if (assembly == timeline.project.end() || !assembly->is_object()) return std::nullopt;
    auto recipe = assembly->find("recipe");
    auto sources = assembly->find("sources");
    if (recipe == assembly->end() || !recipe->is_object() || sources == assembly->end()
        || !sources->is_object())
        return std::nullopt;
    auto beats = recipe->find("beats");
    if (beats == recipe->end() || !beats->is_array() || beats->empty()) return std::nullopt;

    // The copy of the originals: the rough cut must not change the media of the open project.
    EditTimeline copy = timeline.clone();
    Lane video { false, {} };
    std::int64_t position = 0;
    for (const Json& beat : *beats) {
        if (!beat.is_object()) return std::nullopt;
        auto src = beat.find("src");
        if (src == beat.end()) return std::nullopt;
        // Object keys are text, so a `src` that is not a string is looked up by its JSON form.
        auto key = sources->find(src->is_string() ? src->get<std::string>() : writeJson(*src));
        if (key == sources->end() || !key->is_string()) return std::nullopt;
        const MediumRef* medium = copy.originals.find(key->get<std::string>());
        auto a = beat.find("a");
        auto b = beat.find("b");
        if (!medium || a == beat.end() || b == beat.end() || !a->is_number() || !b->is_number())
            return std::nullopt;
        auto from = roundedInt64(a->get<double>() * 1000000.0);
        auto to = roundedInt64(b->get<double>() * 1000000.0);
        double speed = 1;
        if (auto given = beat.find("speed"); given != beat.end() && !given->is_null()) {
            if (!given->is_number()) return std::nullopt;
            speed = given->get<double>();
        }
        if (!from || !to || !std::isfinite(speed) || speed <= 0 || *from < 0 || *from >= *to)
            return std::nullopt;
        // The length is the source span divided by speed: a 1.5, b 4.5 and speed 2 give a span of
        // 3000000 and a length of 1500000 microseconds.
        auto length = roundedInt64(double(*to - *from) / speed);
        if (!length || *length < 1) return std::nullopt;
        (*medium)->duration = std::max((*medium)->duration, *to);
        video.shots.push_back(Shot { *medium, position, *length, *from, *to - *from, 1, 0 });
        position += *length;
    }

    std::vector<Lane> lanes { video };
    if (copy.lanes.size() == 1 && copy.lanes[0].shots.size() == 1) {
        const Shot& master = copy.lanes[0].shots[0];
        // The sound ends with the shorter of the cut and the master. Its source span shrinks in
        // step: a master of 10 s playing 20 s of source, cut to 4 s, takes 8 s.
        const std::int64_t d = std::clamp<std::int64_t>(position, 0, master.length);
        lanes.push_back(Lane { true,
            { Shot { master.medium, 0, d, master.source,
                std::llround(double(master.span) / double(master.length) * double(d)), 1, 1 } } });
    }
    EditTimeline rough(timeline.name, timeline.fps, timeline.width, timeline.height, std::move(lanes));
    rough.originals = copy.originals;
    rough.project = timeline.project;
    rough.project["sourceAssembly"] = true;
    rough.warnings.add(roughCutWarning);
    return rough;
}

} // namespace reelwick
