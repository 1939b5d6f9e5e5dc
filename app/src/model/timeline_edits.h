// Edits made by hand on the timeline: an edge of a shot dragged, a shot moved within its lane or to
// another lane of its kind, a shot removed with or without closing its gap. Each computes a result
// that keeps the timeline sound (no overlap in a lane, no source outside its medium, at least a frame
// long) and changes nothing when it is refused. Plain C++; times are microseconds.
#pragma once

#include "model/timeline.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reelwick {

// A shot by its lane and its index in that lane.
struct ShotPlace {
    std::size_t lane = 0;
    std::size_t index = 0;
    friend bool operator==(const ShotPlace&, const ShotPlace&) = default;
    friend auto operator<=>(const ShotPlace&, const ShotPlace&) = default;
};

enum class ShotEdge { head, tail };

// The shot at `place`, or null when there is none.
const Shot* shotAt(const EditTimeline& timeline, ShotPlace place);

// The time of the timeline's frame nearest to `microseconds`.
std::int64_t nearestFrameTime(const EditTimeline& timeline, std::int64_t microseconds);

// Times a dragged edge or shot is drawn to: the playhead and both edges of every shot except the
// dragged one, sorted, each once.
std::vector<std::int64_t> snapTargets(
    const EditTimeline& timeline, std::optional<ShotPlace> dragged, std::optional<std::int64_t> playhead);

// The target nearest to `time` when it is within `tolerance`; otherwise nothing.
std::optional<std::int64_t> nearestTarget(
    std::int64_t time, const std::vector<std::int64_t>& targets, std::int64_t tolerance);

// The shot with `edge` moved to `time`, held where the edge may go: the shot stays at least one frame
// long, its source inside its medium (when the medium's length is known), after the shot before it
// and before the shot after it in its lane, and at or after 0. The speed is kept.
Shot trimmedEdge(const EditTimeline& timeline, ShotPlace place, ShotEdge edge, std::int64_t time);

// Where the shot at `place` starts when dropped with its start at `start` on lane `toLane`: that
// start when its length is free there (its own old place counts as free), else the nearest start
// that is. Nothing when the lane is of the other kind, or the nearest free start is more than half
// the shot's length from the drop (a drop over a crowded stretch is refused, not sent far away).
std::optional<std::int64_t> dropStart(
    const EditTimeline& timeline, ShotPlace place, std::size_t toLane, std::int64_t start);

// Moves the shot to `toLane` at `start` (a result of dropStart), kept in order of start in its new
// lane; returns its new place.
ShotPlace moveShot(EditTimeline& timeline, ShotPlace place, std::size_t toLane, std::int64_t start);

// Removes the shots at `places` (missing places are skipped). With `closeGap`, the later shots of
// each lane move back by the length each removed shot took.
void removeShots(EditTimeline& timeline, std::vector<ShotPlace> places, bool closeGap);

// Adds `shot` at its start (a new medium at the playhead): on `preferred` when that lane is of its
// kind and has room there, else on the first lane of its kind with room, else on a new lane of its
// kind (a picture lane above the others, a sound lane below). Returns its place.
ShotPlace insertShot(EditTimeline& timeline, Shot shot, bool audio, std::optional<std::size_t> preferred);

// Lanes as rows from the top: video lanes above audio lanes, the highest video lane (drawn over the
// others) first.
std::vector<std::size_t> laneRows(const EditTimeline& timeline);

// The top shot under `time`: the highest video lane first, then the lower ones, then audio lanes.
std::optional<ShotPlace> topShotAt(const EditTimeline& timeline, std::int64_t time);

} // namespace reelwick
