// The shots selected on the project screen: the one the viewer follows (the first chosen) and those
// added to it, kept as places on the timeline.
#pragma once

#include "model/timeline.h"
#include "model/timeline_edits.h"

#include <optional>
#include <set>
#include <vector>

namespace reelwick {

// The first shot of the timeline, lane by lane: what a screen selects when a timeline arrives.
std::optional<ShotPlace> firstShotPlace(const EditTimeline& timeline);

class ShotSelection {
public:
    // The shot chosen first, whether or not the timeline still has it.
    const std::optional<ShotPlace>& first() const { return m_first; }
    // That shot on `timeline`; null when nothing is selected or the place holds no shot.
    const Shot* firstShot(const EditTimeline& timeline) const;
    bool contains(ShotPlace place) const;
    // The selected shots on `timeline`: the first one, then the others in timeline order.
    std::vector<ShotPlace> places(const EditTimeline& timeline) const;

    // Selects one shot alone.
    void select(ShotPlace place);
    // Makes a shot the first one; the others stay.
    void setFirst(ShotPlace place) { m_first = place; }
    // Adds a shot to the selection, or takes it out again; the first shot stays. Without a first
    // shot, the shot becomes it. Says whether the selection changed.
    bool toggle(ShotPlace place);
    // Only the first shot stays selected.
    void keepFirst() { m_others.clear(); }
    void clear();
    // After the timeline changed under it: the others are let go of, and the first shot too when its
    // place no longer holds a shot. Says whether a first shot is left.
    bool refresh(const EditTimeline& timeline);

private:
    std::optional<ShotPlace> m_first;
    std::set<ShotPlace> m_others;
};

} // namespace reelwick
