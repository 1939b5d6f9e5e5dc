// Undo and redo of a timeline's edits: the lanes and the grade as they were before each edit, the
// newest 80 kept. Media are shared with the timeline, so a step costs only its shot lists.
#pragma once

#include "model/timeline.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace reelwick {

// What an edit of the timeline can change.
struct TimelineState {
    std::vector<Lane> lanes;
    Grade grade;
};

TimelineState stateOf(const EditTimeline& timeline);
void restoreState(EditTimeline& timeline, TimelineState state);

class EditHistory {
public:
    static constexpr std::size_t depth = 80;

    // An edit is about to change the timeline from `before`: it becomes the step to undo, and what
    // was undone can no longer be redone.
    void record(TimelineState before);
    // The state to go back to, given the one now; nothing when there is no step.
    std::optional<TimelineState> undo(TimelineState now);
    std::optional<TimelineState> redo(TimelineState now);
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    std::size_t undoDepth() const { return m_undo.size(); }
    // The media of the shots of every step, each once: what an undo or redo can bring back.
    std::vector<MediumRef> media() const;
    void clear();

private:
    std::deque<TimelineState> m_undo;
    std::deque<TimelineState> m_redo;
};

} // namespace reelwick
