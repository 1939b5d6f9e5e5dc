// The timeline counted in frames: which shot the picture shows at each frame, and the timeline as it
// is rendered or played at a chosen rate and size.
#pragma once

#include "model/timeline.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reelwick {

// A run of canvas frames [from, to) that shows one shot, or black (no shot).
struct PictureSegment {
    const Shot* shot = nullptr;
    std::int64_t from = 0, to = 0;
};
// What the picture shows, frame by frame, as runs: at each frame the shot of the highest lane that
// plays there (a later shot of a lane above an earlier one), or black where none does. Every shot
// fills the whole frame, so nothing under it shows.
std::vector<PictureSegment> pictureSegments(const EditTimeline& timeline, std::int64_t frameCount);

// The timeline to render or play at a chosen frame rate and short side; shares lanes, shots and media.
EditTimeline exportTimeline(
    const EditTimeline& timeline, std::optional<double> fps, std::optional<std::int64_t> shortSide);

} // namespace reelwick
