// The picture as the render writes it, frame by frame: the runs of one shot each that the timeline
// shows, split where a dissolve, a dip or a fade begins or ends, each mixing run with what it mixes
// its shot with (the other shot of a dissolve, run on past its cut; black or a dip's colour) and how
// far the mix has gone at its first frame. Plain C++.
#pragma once

#include "model/timeline.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace reelwick {

// Frames where the shown shot is mixed with another picture: at canvas frame f the other one weighs
// `towards` ? (f - start + shift) / length : 1 - (f - start + shift) / length.
struct PictureMix {
    std::optional<Shot> other; // the other shot of a dissolve, lengthened to cover these frames
    std::uint32_t colour = 0x000000ff; // without one: black for a fade, a dip's colour
    bool towards = true; // the other picture grows, else it fades away
    std::int64_t start = 0, length = 1, shift = 0; // frames

    friend bool operator==(const PictureMix&, const PictureMix&) = default;
};

struct PictureRun {
    const Shot* shot = nullptr; // null: black
    std::int64_t from = 0, to = 0; // canvas frames [from, to)
    std::optional<PictureMix> mix;
};

// The runs of `frameCount` frames; without transitions or fades, the picture segments themselves.
std::vector<PictureRun> pictureRuns(const EditTimeline& timeline, std::int64_t frameCount);

// The sounds the render mixes: each shot that is heard, a dissolve's two shots each run on past their
// cut, with its fades (a shot's own, and a dissolve's as a fade out of the one and in of the other).
struct HeardShot {
    const Lane* lane = nullptr;
    const Shot* original = nullptr; // the timeline's own shot
    Shot shot; // as heard
};
std::vector<HeardShot> heardShots(const EditTimeline& timeline, const std::function<bool(const Shot&)>& sounds);

} // namespace reelwick
