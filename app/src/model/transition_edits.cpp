/*
 * Finds the cuts around a shot and edits the dissolve on a cut or the fade at a shot's end,
 * writing straight into the timeline it is given. A dissolve is stored in the shot the cut leads
 * into, so both dissolve edits ask shotBefore for the outgoing shot first and change nothing when
 * there is none. Lengths are worked out on frames but stored in µs, so the clamp to the µs limits
 * comes last.
 */
#include "model/transition_edits.h"

#include <algorithm>
#include <cmath>

namespace reelwick {

namespace {

// Null where shotAt finds no shot, so a caller checks the result or has already proved the place
// valid.
Shot* mutableShot(EditTimeline& timeline, ShotPlace place)
{
    return const_cast<Shot*>(shotAt(timeline, place));
}

} // namespace

std::optional<ShotPlace> shotBefore(const EditTimeline& timeline, ShotPlace incoming)
{
    const Shot* shot = shotAt(timeline, incoming);
    if (!shot) return std::nullopt;
    const std::vector<Shot>& shots = timeline.lanes[incoming.lane].shots;
    // The strict start test passes over a zero-length shot lying on the cut itself.
    for (std::size_t i = 0; i < shots.size(); ++i)
        if (i != incoming.index && shots[i].start < shot->start && shots[i].start + shots[i].length == shot->start)
            return ShotPlace { incoming.lane, i };
    return std::nullopt;
}

std::optional<ShotPlace> nearestCut(const EditTimeline& timeline, ShotPlace place, std::int64_t time)
{
    const Shot* shot = shotAt(timeline, place);
    if (!shot) return std::nullopt;
    // A cut is named by the shot it leads into: this shot for its head, the following one for its
    // tail.
    std::optional<ShotPlace> head = shotBefore(timeline, place) ? std::optional(place) : std::nullopt;
    std::optional<ShotPlace> tail;
    const std::vector<Shot>& shots = timeline.lanes[place.lane].shots;
    for (std::size_t i = 0; i < shots.size(); ++i)
        if (i != place.index && shots[i].start == shot->start + shot->length && shots[i].length > 0) tail = ShotPlace { place.lane, i };
    if (!head || !tail) return head ? head : tail;
    // A tie goes to the head: for a shot from 2 s to 6 s, a time of 4 s gives the cut at 2 s.
    return std::llabs(time - shot->start) <= std::llabs(time - (shot->start + shot->length)) ? head : tail;
}

bool addDissolve(EditTimeline& timeline, ShotPlace incoming, std::int64_t length)
{
    const std::optional<ShotPlace> outgoing = shotBefore(timeline, incoming);
    if (!outgoing) return false;
    // Not null: shotBefore gives a place only when the incoming shot exists.
    Shot& shot = *mutableShot(timeline, incoming);
    const TransitionRoom room = transitionRoom(*shotAt(timeline, *outgoing), shot);
    // In whole frames: half before the cut, the rest after it, each side held to its room.
    const std::int64_t frames = std::max<std::int64_t>(1, timeline.frame(length));
    // The whole frames a side has room for.
    const auto wholeFrames = [&](std::int64_t span) { return std::int64_t(std::floor(double(span) * timeline.fps / 1e6 + 1e-6)); };
    const std::int64_t roomBefore = wholeFrames(room.before), roomAfter = wholeFrames(room.after);
    // One second at 25 fps is 25 frames, 12 before and 13 after; with room for only 5 after, the
    // second pass raises before to 20 if its own room allows.
    std::int64_t before = std::min(frames / 2, roomBefore);
    const std::int64_t after = std::min(frames - before, roomAfter);
    before = std::min(frames - after, roomBefore);
    if (before + after <= 0) return false;
    const std::int64_t cut = timeline.frame(shot.start);
    // Replaces any transition already on the cut, its kind, colour and curve included.
    Transition dissolve;
    dissolve.before = std::clamp<std::int64_t>(shot.start - timeline.frameTime(cut - before), 0, room.before);
    dissolve.after = std::clamp<std::int64_t>(timeline.frameTime(cut + after) - shot.start, 0, room.after);
    shot.transitionIn = dissolve;
    fitTransitions(timeline);
    return true;
}

void moveTransitionEdge(EditTimeline& timeline, ShotPlace incoming, bool after, std::int64_t time)
{
    Shot* shot = mutableShot(timeline, incoming);
    const std::optional<ShotPlace> outgoing = shotBefore(timeline, incoming);
    if (!shot || !shot->transitionIn || !outgoing) return;
    const TransitionRoom room = transitionRoom(*shotAt(timeline, *outgoing), *shot);
    const std::int64_t edge = nearestFrameTime(timeline, time);
    Transition& transition = *shot->transitionIn;
    // The lower bound of 0 stops an edge at the cut: with the cut at 10 s, dragging the front edge
    // to 10.2 s leaves before at 0.
    if (after)
        transition.after = std::clamp<std::int64_t>(edge - shot->start, 0, room.after);
    else
        transition.before = std::clamp<std::int64_t>(shot->start - edge, 0, room.before);
    if (transition.length() <= 0) shot->transitionIn.reset();
}

// A negative length counts as 0, and the fade's curve is kept.
void setFade(EditTimeline& timeline, ShotPlace place, ShotEdge edge, std::int64_t length)
{
    Shot* shot = mutableShot(timeline, place);
    if (!shot) return;
    // A whole number of frames (the shot starts and ends on frames), within the shot.
    const std::int64_t snapped = std::clamp<std::int64_t>(nearestFrameTime(timeline, std::max<std::int64_t>(0, length)), 0, shot->length);
    (edge == ShotEdge::head ? shot->fadeIn : shot->fadeOut).length = snapped;
}

} // namespace reelwick
