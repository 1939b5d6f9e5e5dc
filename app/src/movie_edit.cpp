#include "movie_edit.h"

namespace reelwick {

// Ones at indexes 0, 6, 12 and 18, the diagonal of the four rows of five. A grade of zeros works
// out to the same numbers.
const ColorMatrix identityMatrix { 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };

ColorMatrix colorMatrix(const Grade& grade)
{
    // Evaluated in this order in double precision: previews, renders and exports must agree.
    const double k = grade.contrast * 0.65 + 1;
    const double s = grade.saturation + 1;
    const double luma[3] = { 0.2126, 0.7152, 0.0722 };
    ColorMatrix m {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[std::size_t(i * 5 + j)] = (luma[j] * (1 - s) + (i == j ? s : 0)) * k;
        m[std::size_t(i * 5 + 3)] = 0;
        m[std::size_t(i * 5 + 4)] = (grade.light * 0.24 + (1 - k) / 2 + (1 - double(i)) * grade.warmth * 0.1) * 255;
    }
    m[18] = 1;
    return m;
}

} // namespace reelwick
