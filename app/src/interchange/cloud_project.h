// Projects prepared by the online service carry an "assembly": beats cut from the original takes.
// `sourceAssembly` turns it into a rough cut over those originals.
#pragma once

#include "model/timeline.h"

#include <optional>

namespace reelwick {

extern const char* const roughCutWarning;

// A new timeline holding the rough cut, or nothing when the timeline has no usable assembly.
std::optional<EditTimeline> sourceAssembly(const EditTimeline& timeline);

} // namespace reelwick
