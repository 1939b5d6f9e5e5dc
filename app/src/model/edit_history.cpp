/*
 * Copies the undoable part of a timeline out and back, and gathers the media that the undo and
 * redo steps still refer to.
 */
#include "model/edit_history.h"

#include <set>

namespace reelwick {

TimelineState stateOf(const EditTimeline& timeline)
{
    return { timeline.lanes, timeline.grade };
}

void restoreState(EditTimeline& timeline, TimelineState state)
{
    timeline.lanes = std::move(state.lanes);
    timeline.grade = state.grade;
}

std::vector<MediumRef> EditHistory::media() const
{
    std::vector<MediumRef> media;
    // Keyed by the medium's address, so shots cut from one medium add it once, in the order first
    // met.
    std::set<const Medium*> seen;
    for (const auto* steps : { &undoSteps(), &redoSteps() })
        for (const TimelineState& state : *steps)
            for (const Lane& lane : state.lanes)
                for (const Shot& shot : lane.shots)
                    if (seen.insert(shot.medium.get()).second) media.push_back(shot.medium);
    return media;
}

} // namespace reelwick
