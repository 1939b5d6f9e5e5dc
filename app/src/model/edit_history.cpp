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

void EditHistory::record(TimelineState before)
{
    m_undo.push_back(std::move(before));
    if (m_undo.size() > depth) m_undo.pop_front();
    m_redo.clear();
}

std::optional<TimelineState> EditHistory::undo(TimelineState now)
{
    if (m_undo.empty()) return std::nullopt;
    TimelineState previous = std::move(m_undo.back());
    m_undo.pop_back();
    m_redo.push_back(std::move(now));
    return previous;
}

std::optional<TimelineState> EditHistory::redo(TimelineState now)
{
    if (m_redo.empty()) return std::nullopt;
    TimelineState next = std::move(m_redo.back());
    m_redo.pop_back();
    m_undo.push_back(std::move(now));
    return next;
}

std::vector<MediumRef> EditHistory::media() const
{
    std::vector<MediumRef> media;
    std::set<const Medium*> seen;
    for (const auto* steps : { &m_undo, &m_redo })
        for (const TimelineState& state : *steps)
            for (const Lane& lane : state.lanes)
                for (const Shot& shot : lane.shots)
                    if (seen.insert(shot.medium.get()).second) media.push_back(shot.medium);
    return media;
}

void EditHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
}

} // namespace reelwick
