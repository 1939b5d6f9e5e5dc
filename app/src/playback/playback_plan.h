// What the viewer plays for a timeline, in the terms of a playback engine: the picture as runs of
// one shot each (exactly the runs the render shows: the top shot, a gap black), and the sound as
// layers of shots that never overlap within a layer, mixed as the render mixes them. The one place
// where our timeline meets the engine's. Plain C++.
#pragma once

#include "model/timeline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reelwick {

// The frames an image sequence's pattern names: `count` from `first`, `rateNum`/`rateDen` a second.
struct PlaybackFrames {
    std::int64_t first = 0, count = 0;
    std::int64_t rateNum = 25, rateDen = 1;

    friend bool operator==(const PlaybackFrames&, const PlaybackFrames&) = default;
};

struct PlaybackClip {
    std::string file; // absolute local path (of an image sequence, its numbered pattern)
    std::int64_t start = 0; // on the timeline, µs
    std::int64_t length = 0; // on the timeline, µs
    std::int64_t source = 0; // where it begins in the file, µs
    double speed = 1; // source time per timeline time
    double volume = 1; // linear gain
    // Which side of a stereo pair the sound is (0 left, 1 right); -1: both sides.
    int side = -1;
    // The source's sound: its audio stream, or a channel of the first stream, 1-based.
    std::int64_t channel = 1;
    // A colour's plane, 0xRRGGBBAA, in place of a file.
    std::optional<std::uint32_t> colour;
    // Set when `file` is the pattern of an image sequence.
    std::optional<PlaybackFrames> frames;

    friend bool operator==(const PlaybackClip&, const PlaybackClip&) = default;
};

struct PlaybackPlan {
    std::int64_t width = 0, height = 0;
    std::int64_t rateNum = 25, rateDen = 1; // frames per second as an exact fraction
    std::int64_t duration = 0; // µs
    std::vector<PlaybackClip> pictures; // in time order, never overlapping
    std::vector<std::vector<PlaybackClip>> sounds; // layers; clips of a layer never overlap

    friend bool operator==(const PlaybackPlan&, const PlaybackPlan&) = default;
};

// The plan for a timeline as the render would write it: lanes that are off are left out, a shot
// whose medium is not located plays black and silent, a shot without volume is not heard.
PlaybackPlan playbackPlan(const EditTimeline& timeline);

// The plan's picture size fitted into `maxWidth` × `maxHeight`, aspect kept, even sides.
std::pair<std::int64_t, std::int64_t> previewSize(
    std::int64_t width, std::int64_t height, std::int64_t maxWidth, std::int64_t maxHeight);

} // namespace reelwick
