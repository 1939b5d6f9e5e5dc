// Dissolves and fades edited by hand: a dissolve put on a cut or taken off it, its edges dragged,
// a fade's length dragged at a shot's corner. Every result is held to what the shots allow (the
// source beyond the cut, the shot's own length) and falls on whole frames. Plain C++; times are µs.
#pragma once

#include "model/timeline_edits.h"

#include <cstdint>
#include <optional>

namespace reelwick {

// How long a dissolve is when it is first put on a cut.
inline constexpr std::int64_t defaultDissolveLength = 1'000'000;
// How long a fade is when it is first given to a shot.
inline constexpr std::int64_t defaultFadeLength = 500'000;

// The shot before `incoming` on its lane that ends where it starts; nothing where no shot meets it.
std::optional<ShotPlace> shotBefore(const EditTimeline& timeline, ShotPlace incoming);

// The cut at either end of the shot at `place` that is nearest to `time`, as the place of the shot
// it leads into; nothing where no shot meets it at either end.
std::optional<ShotPlace> nearestCut(const EditTimeline& timeline, ShotPlace place, std::int64_t time);

// Puts a dissolve of about `length` on the cut into `incoming`, centred on it in whole frames; what
// one side's source lacks is taken on the other. False where neither side has any source to give
// (the timeline is unchanged).
bool addDissolve(EditTimeline& timeline, ShotPlace incoming, std::int64_t length);

// The transition on the cut into `incoming` with its edge before the cut (or, `after`, the one past
// it) moved to `time`, on a whole frame, no further than the source allows and never across the cut.
// Nothing left of it removes it.
void moveTransitionEdge(EditTimeline& timeline, ShotPlace incoming, bool after, std::int64_t time);

// The shot's fade at `edge` `length` long, on whole frames, no longer than the shot; 0 removes it.
void setFade(EditTimeline& timeline, ShotPlace place, ShotEdge edge, std::int64_t length);

} // namespace reelwick
