// A cut of a movie edit in one line.
#pragma once

#include "model/movie_edit.h"

namespace reelwick::testing {

inline CutRef makeCut(std::int64_t a, std::int64_t b, double speed = 1, bool muted = false)
{
    auto cut = std::make_shared<Cut>();
    cut->a = a;
    cut->b = b;
    cut->speed = speed;
    cut->muted = muted;
    return cut;
}

} // namespace reelwick::testing
