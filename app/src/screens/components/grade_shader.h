// The colour matrix of a grade in the form the preview's shader takes: a 4x4 matrix on colours of
// 0 to 1, and the offset column scaled to that range.
#pragma once

#include "model/timeline.h"

#include <QMatrix4x4>
#include <QVector4D>

namespace reelwick {

QMatrix4x4 shaderColorMatrix(const Grade& grade);
QVector4D shaderColorOffset(const Grade& grade);

} // namespace reelwick
