// `reelwick-convert render`: the studio's render of a timeline, with a progress line on a terminal and
// Ctrl-C cancelling cleanly (nothing is left at the output path).
#pragma once

#include "model/timeline.h"

#include <optional>
#include <string>

namespace reelwick::convert {

struct RenderOptions {
    std::string format; // hevc, av1 or ffv1
    std::string output;
    std::optional<std::int64_t> shortSide;
    std::optional<double> fps;
    bool quality = true;
};

// Throws on failure (the caller prints readableError); returns the exit code otherwise.
int renderTimeline(const EditTimeline& timeline, const RenderOptions& options);

} // namespace reelwick::convert
