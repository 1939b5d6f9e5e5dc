/*
 * Moves saved copies of a timeline's lanes and grade between two stacks: undo hands back the
 * newest past state and keeps the caller's present one for redo, and redo does the reverse. The
 * caller puts the returned state into the timeline itself, with restoreState.
 */
#include "model/edit_history.h"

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
    // The oldest step leaves from the front, so the 81st edit drops the first.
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

void EditHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
}

} // namespace reelwick
