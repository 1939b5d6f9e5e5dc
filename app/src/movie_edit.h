// The colour matrix of a grade: one 4 × 5 matrix (rows r, g, b, alpha; columns r, g, b, alpha,
// offset on a 0 to 255 scale) used alike by previews, renders and the host's graded export.
#pragma once

#include "interchange/timeline.h"

#include <array>

namespace reelwick {

using ColorMatrix = std::array<double, 20>;

ColorMatrix colorMatrix(const Grade& grade);

extern const ColorMatrix identityMatrix;

} // namespace reelwick
