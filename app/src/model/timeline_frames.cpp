#include "model/timeline_frames.h"

#include "core/numbers.h"
#include "core/time.h"

#include <algorithm>

namespace reelwick {

// What the picture shows, frame by frame, as runs: at each frame the shot of the highest lane that
// plays there (a later shot of a lane above an earlier one), or black where none does. Every shot
// fills the whole frame, so nothing under it shows. A shot's frames are those from the first at or
// after its start to the first at or after its end, counted as `firstFrameFrom` counts them.
std::vector<PictureSegment> pictureSegments(const EditTimeline& timeline, std::int64_t frameCount)
{
    std::vector<std::pair<const Shot*, std::pair<std::int64_t, std::int64_t>>> shown;
    std::vector<std::int64_t> bounds { 0, frameCount };
    for (const Lane& lane : timeline.lanes) {
        if (lane.audio) continue;
        for (const Shot& shot : lane.shots) {
            if (!hasPictures(*shot.medium)) continue;
            const std::int64_t first = std::min(firstFrameFrom(shot.start, timeline.fps), frameCount);
            const std::int64_t end
                = std::min(firstFrameFrom(shot.start + shot.length, timeline.fps), frameCount);
            if (first >= end) continue;
            shown.push_back({ &shot, { first, end } });
            bounds.push_back(first);
            bounds.push_back(end);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<PictureSegment> segments;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        const Shot* top = nullptr;
        for (const auto& [shot, range] : shown)
            if (range.first <= bounds[b] && bounds[b] < range.second) top = shot;
        if (!segments.empty() && segments.back().shot == top)
            segments.back().to = bounds[b + 1];
        else
            segments.push_back({ top, bounds[b], bounds[b + 1] });
    }
    return segments;
}

EditTimeline exportTimeline(
    const EditTimeline& timeline, std::optional<double> fps, std::optional<std::int64_t> shortSide)
{
    const std::int64_t m = std::min(timeline.width, timeline.height);
    const double b = shortSide ? double(std::clamp<std::int64_t>(*shortSide, 1, m)) / double(m) : 1.0;
    std::int64_t width = timeline.width, height = timeline.height;
    if (b != 1.0) {
        width
            = 2 * std::clamp<std::int64_t>(*roundedInt64(double(timeline.width) * b / 2), 1, timeline.width);
        height = 2
            * std::clamp<std::int64_t>(*roundedInt64(double(timeline.height) * b / 2), 1, timeline.height);
    }
    // Lanes that are off (hidden, muted) are left out of what is rendered.
    std::vector<Lane> shown;
    for (const Lane& lane : timeline.lanes)
        if (lane.enabled) shown.push_back(lane);
    EditTimeline exported(timeline.name, fps.value_or(timeline.fps), width, height, std::move(shown));
    exported.grade = timeline.grade;
    return exported;
}

} // namespace reelwick
