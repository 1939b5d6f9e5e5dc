/*
 * Splits a grade's 4x5 matrix, stored row by row, into the 4x4 part that multiplies a colour and
 * the fifth column that is added.
 */
#include "screens/components/grade_shader.h"

#include "model/movie_edit.h"

namespace reelwick {

QMatrix4x4 shaderColorMatrix(const Grade& grade)
{
    const ColorMatrix m = colorMatrix(grade);
    return QMatrix4x4(float(m[0]), float(m[1]), float(m[2]), float(m[3]), float(m[5]), float(m[6]), float(m[7]),
        float(m[8]), float(m[10]), float(m[11]), float(m[12]), float(m[13]), float(m[15]), float(m[16]),
        float(m[17]), float(m[18]));
}

QVector4D shaderColorOffset(const Grade& grade)
{
    const ColorMatrix m = colorMatrix(grade);
    // Offsets count in 0 to 255: 51 becomes 0.2.
    return QVector4D(float(m[4] / 255), float(m[9] / 255), float(m[14] / 255), float(m[19] / 255));
}

} // namespace reelwick
