// What the viewer plays for a timeline, in the terms of a playback engine: the picture as clips of
// one shot each (exactly the runs the render shows: the top shot, a gap black), two of them
// overlapping where a dissolve passes from one to the other and faded where the picture fades or
// dips, and the sound as layers of shots that never overlap within a layer, faded and mixed as the
// render mixes them. The one place where our timeline meets the engine's. Plain C++.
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

// A clip's opacity (of a picture) or gain (of a sound) at a moment of the timeline, in µs; the
// engine goes straight from one to the next.
struct PlaybackPoint {
    std::int64_t at = 0;
    double value = 1;

    friend bool operator==(const PlaybackPoint&, const PlaybackPoint&) = default;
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
    // Empty: fully there throughout.
    std::vector<PlaybackPoint> envelope;
    // Of a picture: the layer it lies on, 0 on top.
    int layer = 0;

    friend bool operator==(const PlaybackClip&, const PlaybackClip&) = default;
};

struct PlaybackPlan {
    std::int64_t width = 0, height = 0;
    std::int64_t rateNum = 25, rateDen = 1; // frames per second as an exact fraction
    std::int64_t duration = 0; // µs
    // In time order; two overlap only where a dissolve passes from the first to the second, on two
    // layers, the upper one fading.
    std::vector<PlaybackClip> pictures;
    // Colour planes under the pictures where a dip passes through a colour other than black.
    std::vector<PlaybackClip> backdrops;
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
