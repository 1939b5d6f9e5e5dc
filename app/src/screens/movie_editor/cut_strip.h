// The arithmetic behind the movie editor's controls, without a window: the clocks, which tools apply
// at the playhead, the geometry of the strip of cuts, and the frame steps of the trim panel.
#pragma once

#include "model/movie_edit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reelwick {

// "1:23.4": minutes (not limited to 59), two-digit seconds, tenths.
std::string editorClock(std::int64_t milliseconds);
// "1:23.456": the same with milliseconds.
std::string trimClock(std::int64_t milliseconds);

// Where the playhead stands inside the current cut, in source time.
struct PlayheadInCut {
    std::int64_t offset = 0; // e: from the cut's start
    std::int64_t sourceTime = 0; // s = a + e
    bool inside = false; // at least 100 ms from both ends: split and the two cut-offs apply
};
PlayheadInCut playheadInCut(const MovieEdit& edit, std::size_t index, std::int64_t position);

struct StripTile {
    double width = 0;
    std::int64_t start = 0; // startOf the cut
    std::int64_t played = 0; // its played length
    std::vector<int> thumbnails; // index into the whole-source thumbnails per slot; -1 for none
    double playheadX = -1; // on the current cut only
};

// The tiles of the strip for an available width, a zoom factor and m whole-source thumbnails.
std::vector<StripTile> stripTiles(
    const MovieEdit& edit, double width, double zoom, int thumbnailCount, std::size_t current, std::int64_t position);

// The edit position a tap at x inside tile `index` of width `width` asks for.
std::int64_t tapPosition(const MovieEdit& edit, std::size_t index, double x, double width);

// The trim panel's frame arithmetic for one cut.
struct TrimRange {
    std::int64_t low = 0; // sourceMin, or 0
    std::int64_t high = 0; // sourceMax, or the source's duration
    std::int64_t minimum = 1; // one frame, at least 1 ms, never more than the cut's own length
    double fps = 30;

    TrimRange(const Cut& cut, std::int64_t duration, double fps);
    // The nearest frame boundary.
    std::int64_t quantize(double milliseconds) const;
    std::int64_t clampStart(std::int64_t a, std::int64_t b) const;
    std::int64_t clampEnd(std::int64_t a, std::int64_t b) const;
};

} // namespace reelwick
