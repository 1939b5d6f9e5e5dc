// Timecode as editors show it: hours, minutes, seconds and frames at a timeline's rate, with the
// drop-frame count of NTSC rates (29.97, 59.94), where the frame numbers 0 and 1 (0–3 at 59.94) are
// skipped at the start of every minute except each tenth so the count keeps pace with the clock.
#pragma once

#include <cstdint>
#include <string>

namespace reelwick {

// Whether `fps` is an NTSC rate counted in drop-frame timecode.
bool isDropFrameRate(double fps);

// "HH:MM:SS:FF" of the frame nearest to `microseconds` (negative times read as 0); drop-frame rates
// write "HH:MM:SS;FF", as SMPTE marks them.
std::string timecode(std::int64_t microseconds, double fps);

} // namespace reelwick
