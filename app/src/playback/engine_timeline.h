// The editing engine's timeline for a playback plan: the plan's picture on one layer and its
// sounds on layers of their own, each clip with its in-point, duration and speed (time effects
// that keep the pitch), volume, side, and the sound of its file it plays.
#pragma once

#include "playback/playback_plan.h"

#include <cstdint>
#include <functional>
#include <string>

typedef struct _GESTimeline GESTimeline;
typedef struct _GESAsset GESAsset;

namespace reelwick {

// The engine counts time in nanoseconds; a time before zero is zero.
inline std::uint64_t engineTime(std::int64_t microseconds) { return std::uint64_t(microseconds > 0 ? microseconds : 0) * 1000; }

// Where the engine reads a clip from: its file, or an image sequence's numbered frames.
std::string engineUri(const PlaybackClip& clip);

// A new, committed timeline playing `plan` with pictures `width` × `height`. `assetOf` gives the
// engine's reading of a clip's `engineUri`; one it could not read (null) is left out, black and silent.
GESTimeline* engineTimeline(const PlaybackPlan& plan, std::int64_t width, std::int64_t height,
    const std::function<GESAsset*(const std::string&)>& assetOf);

} // namespace reelwick
