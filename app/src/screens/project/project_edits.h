// The editing arithmetic of the project screen, on plain values: trimming a shot to a range snapped
// to whole frames, the split point under the playhead, and the conversion of a timeline that is a
// plain cut list of one video to a movie edit and back.
#pragma once

#include "model/timeline.h"
#include "model/movie_edit.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reelwick {

// round(1,000,000 ÷ fps): the length of one frame of the timeline, in microseconds.
std::int64_t frameStep(const EditTimeline& timeline);

// The part of a shot that a trim keeps, relative to the shot's own start.
struct TrimCut {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// Snaps a range chosen on a shot (microseconds from its start) to whole frames of the timeline; the
// kept part is at least one frame. The full end stays exactly the shot's length.
TrimCut snapTrim(const EditTimeline& timeline, const Shot& shot, double from, double to);

// Keeps only `cut` of the shot at its speed; the shot's place on the timeline moves by the cut start.
void trimShot(Shot& shot, TrimCut cut);

// Where a split of the shot falls (from its start): the frame under the playhead, or the middle of
// the shot when the playhead is on its first frame, outside it, or unknown.
std::int64_t splitPoint(
    const EditTimeline& timeline, const Shot& shot, std::optional<std::int64_t> playerPosition);

// The speeds the movie editor offers, in the order a shot's speed is matched against them.
inline constexpr double editorSpeeds[] = { 0.5, 1.0, 1.5, 2.0 };

// The timeline as a movie edit: one video lane of shots of one located medium, back to back (within
// a millisecond), each at an editor speed with volume 0 or 1. Null for any other timeline.
MovieEditRef singleEdit(const EditTimeline& timeline);

// The shots of a movie edit over `medium`, back to back from 0.
std::vector<Shot> shotsFromEdit(const MovieEdit& edit, const MediumRef& medium);

} // namespace reelwick
