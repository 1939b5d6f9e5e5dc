// The description `reelwick-convert show` prints: one JSON object per timeline, in a shape scripts
// rely on (keep it stable).
#pragma once

#include "core/json.h"
#include "model/timeline.h"

namespace reelwick::convert {

Json describe(const EditTimeline& timeline);

} // namespace reelwick::convert
