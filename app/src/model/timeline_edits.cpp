/*
 * Computes and applies hand edits to the lanes of a timeline. Queries such as trimmedEdge and
 * dropStart take a const timeline and return a result for the caller to apply, while moveShot,
 * removeShots and insertShot change the lanes directly. A start accepted by dropStart is what
 * moveShot expects. Shots are addressed by lane and index, so a place or pointer obtained before a
 * change may name another shot, or none, after it. Nothing here calls fitTransitions, so
 * transitions stay as they were until the caller does.
 */
#include "model/timeline_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace reelwick {

namespace {

double speedOf(const Shot& shot)
{
    // The result is always above zero, so callers may divide by it; an empty span or length counts
    // as normal speed. A span of 4 s over a length of 2 s gives 2.0.
    return shot.span > 0 && shot.length > 0 ? double(shot.span) / double(shot.length) : 1.0;
}

std::int64_t end(const Shot& shot)
{
    return shot.start + shot.length;
}

// The free stretches of a lane, leaving out one of its shots: [from, to) with to = timeLimit last.
std::vector<std::pair<std::int64_t, std::int64_t>> freeStretches(const Lane& lane, const Shot* leftOut)
{
    std::vector<const Shot*> others;
    // Compared by address, so the shot left out must be the lane's own element, not a copy; null
    // leaves out nothing.
    for (const Shot& shot : lane.shots)
        if (&shot != leftOut) others.push_back(&shot);
    std::sort(others.begin(), others.end(), [](const Shot* a, const Shot* b) { return a->start < b->start; });
    std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
    std::int64_t cursor = 0;
    for (const Shot* other : others) {
        if (other->start > cursor) stretches.emplace_back(cursor, other->start);
        // The maximum matters when shots overlap: a short shot inside a longer one must not pull
        // the cursor back.
        cursor = std::max(cursor, end(*other));
    }
    stretches.emplace_back(cursor, timeLimit);
    return stretches;
}

} // namespace

const Shot* shotAt(const EditTimeline& timeline, ShotPlace place)
{
    if (place.lane >= timeline.lanes.size() || place.index >= timeline.lanes[place.lane].shots.size()) return nullptr;
    return &timeline.lanes[place.lane].shots[place.index];
}

std::int64_t nearestFrameTime(const EditTimeline& timeline, std::int64_t microseconds)
{
    // At 25 fps, 50000 µs is 1.25 frames, which rounds to frame 1 and gives 40000.
    return timeline.frameTime(timeline.frame(microseconds));
}

std::vector<std::int64_t> snapTargets(
    const EditTimeline& timeline, std::optional<ShotPlace> dragged, std::optional<std::int64_t> playhead)
{
    std::vector<std::int64_t> targets;
    if (playhead) targets.push_back(*playhead);
    for (std::size_t l = 0; l < timeline.lanes.size(); ++l)
        for (std::size_t i = 0; i < timeline.lanes[l].shots.size(); ++i) {
            if (dragged && *dragged == ShotPlace { l, i }) continue;
            const Shot& shot = timeline.lanes[l].shots[i];
            targets.push_back(shot.start);
            targets.push_back(end(shot));
        }
    // Sorting brings equal times together for unique, and nearestTarget's binary search relies on
    // the order.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    return targets;
}

std::optional<std::int64_t> nearestTarget(
    std::int64_t time, const std::vector<std::int64_t>& targets, std::int64_t tolerance)
{
    const auto after = std::lower_bound(targets.begin(), targets.end(), time);
    std::optional<std::int64_t> best;
    auto consider = [&](std::int64_t target) {
        const std::int64_t distance = std::llabs(target - time);
        // The later target is considered first and only a strictly smaller distance replaces it,
        // so a tie goes to the later one: 150 between 100 and 200 gives 200.
        if (distance <= tolerance && (!best || distance < std::llabs(*best - time))) best = target;
    };
    if (after != targets.end()) consider(*after);
    if (after != targets.begin()) consider(*std::prev(after));
    return best;
}

Shot trimmedEdge(const EditTimeline& timeline, ShotPlace place, ShotEdge edge, std::int64_t time)
{
    const Shot* found = shotAt(timeline, place);
    // An empty place gives a default shot with no medium, which the caller can tell by its null
    // medium.
    if (!found) return {};
    Shot shot = *found;
    const double speed = speedOf(shot);
    const std::int64_t step = std::max<std::int64_t>(1, timeline.frameTime(1));
    // The neighbours in the lane; a shot that already overlaps this one holds its edge where it is.
    std::int64_t previousEnd = 0;
    std::int64_t nextStart = timeLimit;
    for (const Shot& other : timeline.lanes[place.lane].shots) {
        if (&other == found) continue;
        if (other.start < shot.start) previousEnd = std::max(previousEnd, std::min(end(other), shot.start));
        else nextStart = std::min(nextStart, std::max(other.start, end(shot)));
    }
    // A still or a colour has no end and no beginning: its shot stretches either way.
    const bool endless = shot.medium && !hasEnd(*shot.medium);
    // Zero stands for no known end, and the tail is then not limited by the medium.
    const std::int64_t duration = shot.medium && !endless ? shot.medium->duration : 0;
    if (edge == ShotEdge::head) {
        // The head can go back only as far as there is source before it. With 2 s of source offset
        // at speed 2, a shot starting at 5 s can start no earlier than 4 s.
        const std::int64_t sourceLimit
            = endless ? 0 : shot.start - std::int64_t(std::floor(double(shot.source) / speed));
        // Both bounds are widened to include the present start, so clamp never gets a lower bound
        // above its upper one, even for a shot already shorter than a frame.
        const std::int64_t earliest = std::min(shot.start, std::max({ std::int64_t(0), previousEnd, sourceLimit }));
        const std::int64_t latest = std::max(shot.start, end(shot) - step);
        const std::int64_t start = std::clamp(time, earliest, latest);
        const std::int64_t moved = start - shot.start;
        // Rounding could ask for slightly more source than lies before the shot; this stops the
        // offset from going below zero.
        const std::int64_t sourceMoved = std::max<std::int64_t>(-shot.source, std::llround(double(moved) * speed));
        shot.start = start;
        shot.length -= moved;
        shot.source += sourceMoved;
        shot.span -= sourceMoved;
        // An endless medium may have had its source move cut off at offset zero, so the span is
        // taken afresh from the new length to keep the speed.
        if (endless) shot.span = std::llround(double(shot.length) * speed);
    } else {
        std::int64_t latest = nextStart;
        // With 8 s of source left at speed 2, the tail can reach 4 s after the start; rounding
        // down keeps it within the medium.
        if (duration > 0)
            latest = std::min(latest, shot.start + std::int64_t(std::floor(double(duration - shot.source) / speed)));
        latest = std::max(latest, end(shot));
        const std::int64_t earliest = std::min(end(shot), shot.start + step);
        shot.length = std::clamp(time, earliest, latest) - shot.start;
        shot.span = std::llround(double(shot.length) * speed);
        if (duration > 0 && shot.source + shot.span > duration)
            shot.span = std::max(found->span, duration - shot.source);
    }
    return shot;
}

std::optional<std::int64_t> dropStart(
    const EditTimeline& timeline, ShotPlace place, std::size_t toLane, std::int64_t start)
{
    const Shot* shot = shotAt(timeline, place);
    if (!shot || toLane >= timeline.lanes.size() || timeline.lanes[toLane].audio != timeline.lanes[place.lane].audio)
        return std::nullopt;
    // Distances below are measured from this clamped start, so a drop before zero counts as a drop
    // at zero.
    start = std::clamp<std::int64_t>(start, 0, timeLimit - shot->length);
    std::optional<std::int64_t> best;
    for (const auto& [from, to] : freeStretches(timeline.lanes[toLane], toLane == place.lane ? shot : nullptr)) {
        if (to - from < shot->length) continue;
        const std::int64_t candidate = std::clamp(start, from, to - shot->length);
        if (!best || std::llabs(candidate - start) < std::llabs(*best - start)) best = candidate;
    }
    // For a 4 s shot whose nearest free start is 8 s, a drop at 7 s lands there, but one at 5 s is
    // 3 s away and is refused.
    if (!best || std::llabs(*best - start) > shot->length / 2) return std::nullopt;
    return best;
}

ShotPlace moveShot(EditTimeline& timeline, ShotPlace place, std::size_t toLane, std::int64_t start)
{
    std::vector<Shot>& from = timeline.lanes[place.lane].shots;
    Shot moved = from[place.index];
    // Source and target may be the same lane, so the shot is copied and erased before the search;
    // the returned index then counts the lane without it.
    from.erase(from.begin() + std::ptrdiff_t(place.index));
    moved.start = start;
    std::vector<Shot>& to = timeline.lanes[toLane].shots;
    // The binary search needs the target lane in order of start.
    const auto at = std::upper_bound(
        to.begin(), to.end(), start, [](std::int64_t time, const Shot& shot) { return time < shot.start; });
    const std::size_t index = std::size_t(at - to.begin());
    to.insert(at, std::move(moved));
    return { toLane, index };
}

void removeShots(EditTimeline& timeline, std::vector<ShotPlace> places, bool closeGap)
{
    // Later shots first, so the places still to remove keep their indices.
    std::sort(places.begin(), places.end(), std::greater<>());
    // A repeated place would otherwise remove the shot that slid into the freed index.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const ShotPlace& place : places) {
        if (!shotAt(timeline, place)) continue;
        std::vector<Shot>& shots = timeline.lanes[place.lane].shots;
        const Shot removed = shots[place.index];
        shots.erase(shots.begin() + std::ptrdiff_t(place.index));
        if (!closeGap) continue;
        // Only this lane closes up, and shots overlapping the removed one stay put. Removing 4 s
        // to 6 s moves a shot at 9 s to 7 s.
        for (Shot& later : shots)
            if (later.start >= end(removed)) later.start -= removed.length;
    }
}

std::vector<std::size_t> laneRows(const EditTimeline& timeline)
{
    std::vector<std::size_t> rows;
    // The test comes before the decrement, so the unsigned index stops at zero without wrapping.
    for (std::size_t l = timeline.lanes.size(); l-- > 0;)
        if (!timeline.lanes[l].audio) rows.push_back(l);
    for (std::size_t l = 0; l < timeline.lanes.size(); ++l)
        if (timeline.lanes[l].audio) rows.push_back(l);
    return rows;
}

std::optional<ShotPlace> topShotAt(const EditTimeline& timeline, std::int64_t time)
{
    for (const std::size_t l : laneRows(timeline))
        for (std::size_t i = 0; i < timeline.lanes[l].shots.size(); ++i) {
            const Shot& shot = timeline.lanes[l].shots[i];
            // The end is exclusive, so at a cut the shot that starts there is found.
            if (shot.start <= time && time < end(shot)) return ShotPlace { l, i };
        }
    return std::nullopt;
}

ShotPlace insertShot(EditTimeline& timeline, Shot shot, bool audio, std::optional<std::size_t> preferred)
{
    const auto hasRoom = [&](const Lane& lane) {
        if (lane.audio != audio) return false;
        for (const Shot& other : lane.shots)
            if (other.start < shot.start + shot.length && shot.start < other.start + other.length) return false;
        return true;
    };
    std::optional<std::size_t> chosen;
    if (preferred && *preferred < timeline.lanes.size() && hasRoom(timeline.lanes[*preferred])) chosen = preferred;
    for (std::size_t lane = 0; !chosen && lane < timeline.lanes.size(); ++lane)
        if (hasRoom(timeline.lanes[lane])) chosen = lane;
    if (!chosen) {
        // Lanes keep their order: a new picture lane goes after the last picture lane (drawn on
        // top), a new sound lane at the end.
        std::size_t at = timeline.lanes.size();
        if (!audio) {
            at = 0;
            for (std::size_t lane = 0; lane < timeline.lanes.size(); ++lane)
                if (!timeline.lanes[lane].audio) at = lane + 1;
        }
        // Lanes from this position on shift up by one, so lane numbers held for them go stale.
        timeline.lanes.insert(timeline.lanes.begin() + std::ptrdiff_t(at), Lane { audio, {} });
        chosen = at;
    }
    std::vector<Shot>& shots = timeline.lanes[*chosen].shots;
    const auto position = std::find_if(shots.begin(), shots.end(), [&](const Shot& other) { return other.start > shot.start; });
    // The index is taken before the insertion, which invalidates the iterator.
    const std::size_t index = std::size_t(position - shots.begin());
    shots.insert(position, std::move(shot));
    return { *chosen, index };
}

} // namespace reelwick
