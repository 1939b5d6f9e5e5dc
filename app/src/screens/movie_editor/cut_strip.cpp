/*
 * Converts between edit time, source time and pixels for the movie editor. Edit time runs over the
 * cuts as played, one after another, while source time is a place in the original video; a cut's
 * speed links the two. All times are in milliseconds, and results are clamped to the cut, tile or
 * trim range they belong to.
 */
#include "screens/movie_editor/cut_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace reelwick {

namespace {
std::string clockText(std::int64_t milliseconds, bool tenths)
{
    // Negative times show as zero, and digits are cut off, not rounded: 83456 gives "1:23.4" or
    // "1:23.456".
    const std::int64_t t = std::max<std::int64_t>(0, milliseconds);
    char text[48];
    if (tenths)
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", (long long)(t / 60000), (long long)(t / 1000 % 60),
            (long long)(t / 100 % 10));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", (long long)(t / 60000),
            (long long)(t / 1000 % 60), (long long)(t % 1000));
    return text;
}
} // namespace

std::string editorClock(std::int64_t milliseconds)
{
    return clockText(milliseconds, true);
}

std::string trimClock(std::int64_t milliseconds)
{
    return clockText(milliseconds, false);
}

PlayheadInCut playheadInCut(const MovieEdit& edit, std::size_t index, std::int64_t position)
{
    const Cut& cut = *edit.cuts().at(index);
    const std::int64_t length = cut.b - cut.a;
    // With a cut of 1000 to 5000 at speed 2 that starts at 3000 in the edit, position 4000 gives
    // offset 2000 and source time 3000.
    const double offset = std::round(double(position - edit.startOf(index)) * cut.speed);
    const auto e = std::int64_t(std::clamp(offset, 0.0, double(length)));
    return { e, cut.a + e, e >= 100 && length - e >= 100 };
}

std::vector<StripTile> stripTiles(
    const MovieEdit& edit, double width, double zoom, int thumbnailCount, std::size_t current, std::int64_t position)
{
    const std::int64_t length = std::max<std::int64_t>(1, edit.length());
    // Pixels per second: the whole edit fills the width at zoom 1, but never below 12. One minute
    // in 600 px would give 10, so 12 is used and the strip grows wider than the view.
    const double pps = std::max(12.0, width / double(length) * 1000.0) * zoom;
    std::vector<StripTile> tiles;
    tiles.reserve(edit.cuts().size());
    std::int64_t start = 0;
    for (std::size_t i = 0; i < edit.cuts().size(); ++i) {
        const Cut& cut = *edit.cuts()[i];
        StripTile tile;
        tile.start = start;
        tile.played = cut.playedLength();
        tile.width = std::clamp(double(tile.played) / 1000.0 * pps, 48.0, 1800.0);
        // One picture per started 72 px: 200 px takes 3, and the widest tile, 1800 px, takes 25.
        const int slots = std::clamp(int(std::ceil(tile.width / 72.0)), 1, 25);
        for (int j = 0; j < slots; ++j) {
            if (thumbnailCount <= 0 || edit.duration() <= 0) {
                tile.thumbnails.push_back(-1);
                continue;
            }
            // Samples the middle of each slot. A cut of 0 to 4000 with 2 slots samples 1000 and
            // 3000; with 16 thumbnails over 8000 ms these are numbers 2 and 6.
            const double time = double(cut.a) + (j + 0.5) / slots * double(cut.b - cut.a);
            const double slot = std::floor(time / double(edit.duration()) * thumbnailCount);
            tile.thumbnails.push_back(int(std::clamp(slot, 0.0, double(thumbnailCount - 1))));
        }
        if (i == current && tile.played > 0)
            tile.playheadX = std::clamp(
                double(position - start) / double(tile.played) * (tile.width - 6), 0.0, tile.width - 6);
        start += tile.played;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

std::int64_t tapPosition(const MovieEdit& edit, std::size_t index, double x, double width)
{
    const std::int64_t played = edit.cuts().at(index)->playedLength();
    // Stops 1 ms before the cut's end, because the end itself is already the next cut's start.
    const double offset = std::floor(double(played) * x / std::max(1.0, width));
    return edit.startOf(index)
        + std::int64_t(std::clamp(offset, 0.0, double(std::max<std::int64_t>(0, played - 1))));
}

TrimRange::TrimRange(const Cut& cut, std::int64_t duration, double framesPerSecond)
    : low(cut.sourceMin.value_or(0))
    , high(cut.sourceMax.value_or(duration))
    , fps(std::max(1.0, framesPerSecond))
{
    // At 30 fps this is 33 ms, but a cut of only 20 ms keeps 20, so its present ends stay allowed.
    minimum = std::min<std::int64_t>(cut.b - cut.a, std::max<std::int64_t>(1, std::llround(1000.0 / fps)));
}

std::int64_t TrimRange::quantize(double milliseconds) const
{
    // At 30 fps, 50 ms is frame 1.5, which rounds to 2 and returns 67 ms.
    const double frame = std::round(milliseconds * fps / 1000.0);
    return std::llround(frame * 1000.0 / fps);
}

std::int64_t TrimRange::clampStart(std::int64_t a, std::int64_t b) const
{
    // The inner max keeps the upper bound from falling below `low`, as std::clamp requires;
    // clampEnd mirrors this with min.
    return std::clamp(a, low, std::max(low, b - minimum));
}

std::int64_t TrimRange::clampEnd(std::int64_t a, std::int64_t b) const
{
    return std::clamp(b, std::min(high, a + minimum), high);
}

} // namespace reelwick
