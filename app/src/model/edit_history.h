// Undo and redo of edits: the state before each edit, the newest 80 kept. The project screen keeps
// its timeline's lanes and grade (media are shared with the timeline, so a step costs only its shot
// lists); the movie editor keeps its immutable movie edits.
#pragma once

#include "model/timeline.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace reelwick {

template <typename State> class History {
public:
    static constexpr std::size_t depth = 80;

    // An edit is about to change `before`: it becomes the step to undo, and what was undone can no
    // longer be redone.
    void record(State before)
    {
        m_undo.push_back(std::move(before));
        if (m_undo.size() > depth) m_undo.pop_front();
        m_redo.clear();
    }
    // The state to go back to, given the one now; nothing when there is no step.
    std::optional<State> undo(State now) { return step(m_undo, m_redo, std::move(now)); }
    std::optional<State> redo(State now) { return step(m_redo, m_undo, std::move(now)); }
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    std::size_t undoDepth() const { return m_undo.size(); }
    std::size_t redoDepth() const { return m_redo.size(); }
    void clear()
    {
        m_undo.clear();
        m_redo.clear();
    }

protected:
    const std::deque<State>& undoSteps() const { return m_undo; }
    const std::deque<State>& redoSteps() const { return m_redo; }

private:
    static std::optional<State> step(std::deque<State>& from, std::deque<State>& to, State now)
    {
        if (from.empty()) return std::nullopt;
        State taken = std::move(from.back());
        from.pop_back();
        to.push_back(std::move(now));
        return taken;
    }

    std::deque<State> m_undo;
    std::deque<State> m_redo;
};

// What an edit of the timeline can change.
struct TimelineState {
    std::vector<Lane> lanes;
    Grade grade;
};

TimelineState stateOf(const EditTimeline& timeline);
void restoreState(EditTimeline& timeline, TimelineState state);

class EditHistory : public History<TimelineState> {
public:
    // The media of the shots of every step, each once: what an undo or redo can bring back.
    std::vector<MediumRef> media() const;
};

} // namespace reelwick
