// Time, in one place: frame rates as exact fractions, frames <-> microseconds, and timecode as
// editors write it, with the drop-frame count of NTSC rates (29.97, 59.94), where the frame numbers
// 0 and 1 (0–3 at 59.94) are skipped at the start of every minute except each tenth so that the
// count keeps pace with the clock. Times are microseconds throughout.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace reelwick {

// The frame rate as a fraction FFmpeg reads back exactly (for the rates cameras and editors use).
std::pair<std::int64_t, std::int64_t> rationalRate(double fps);
// The rate as FFmpeg writes a fraction ("30000/1001").
std::string rateText(double fps);
// The frames of a span `microseconds` long at `fps`, as FFmpeg's "-t" counts them: the length in
// frames rounded to the nearest, halves away from zero.
std::int64_t framesIn(std::int64_t microseconds, double fps);
// The first frame of a canvas at `fps` whose time is at or after `microseconds`.
std::int64_t firstFrameFrom(std::int64_t microseconds, double fps);
// Microseconds as seconds with exactly 6 decimals, as filter graphs and "-ss"/"-t" take them.
std::string secondsText(std::int64_t microseconds);

// The NTSC rate just below a whole timebase: 30 gives 29.97 (30000/1001).
double ntscRate(std::int64_t timebase);

// Whether `fps` is an NTSC rate counted in drop-frame timecode.
bool isDropFrameRate(double fps);
// The whole frames a timecode counts per second at `fps` (30 at 29.97), at least 1.
std::int64_t timecodeBase(double fps);

// The fields of a timecode label "HH:MM:SS:FF".
struct TimecodeLabel {
    std::int64_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};
// The frame a label names at `base` frames a second. `drop` counts drop-frame (only at a base of
// 30 or 60; other bases count every number).
std::int64_t labelFrames(const TimecodeLabel& label, std::int64_t base, bool drop);

// "HH:MM:SS:FF" of the frame nearest to `microseconds` (negative times read as 0); drop-frame rates
// write "HH:MM:SS;FF", as SMPTE marks them.
std::string timecode(std::int64_t microseconds, double fps);

} // namespace reelwick
