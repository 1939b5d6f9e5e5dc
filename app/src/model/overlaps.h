// Shots of one lane that play at the same time, which most editors' tracks cannot hold: dealt to
// lanes of their own, so that a save keeps every shot where it was.
#pragma once

#include "model/timeline.h"

#include <cstdint>

namespace reelwick {

// The timeline with the shots of each lane that overlap an earlier one there moved to new lanes of
// the lane's kind right above it, each shot to the lowest of them where it fits: a later shot still
// shows over an earlier one. `moved`, when given, is set to how many shots moved.
EditTimeline withoutOverlaps(const EditTimeline& timeline, std::int64_t* moved = nullptr);

} // namespace reelwick
