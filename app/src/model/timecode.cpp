/*
 * Turns a time into a frame number, shifts that number past the skipped labels at drop-frame
 * rates, and splits it into clock fields.
 */
#include "model/timecode.h"

#include <cmath>
#include <cstdio>

namespace reelwick {

bool isDropFrameRate(double fps)
{
    return std::abs(fps - 30000.0 / 1001.0) < 0.005 || std::abs(fps - 60000.0 / 1001.0) < 0.005;
}

std::string timecode(std::int64_t microseconds, double fps)
{
    // At least 1, since the split below divides by it.
    const std::int64_t nominal = std::max<std::int64_t>(1, std::llround(fps));
    std::int64_t frame = std::llround(double(std::max<std::int64_t>(0, microseconds)) * fps / 1'000'000.0);
    const bool drop = isDropFrameRate(fps);
    if (drop) {
        // Numbers the count skips, added back so that the plain split below reads the labels.
        const std::int64_t dropped = nominal / 15; // 2 at 29.97, 4 at 59.94
        const std::int64_t perTenMinutes = nominal * 600 - dropped * 9;
        const std::int64_t perMinute = nominal * 60 - dropped;
        const std::int64_t tens = frame / perTenMinutes;
        const std::int64_t rest = frame % perTenMinutes;
        frame += dropped * 9 * tens;
        // Adds the labels skipped since the last tenth minute. At 29.97, frame 1799 gives 1797 /
        // 1798 = 0 and reads 00:00:59;29, while frame 1800 gives 1798 / 1798 = 1, becomes 1802 and
        // reads 00:01:00;02.
        if (rest > dropped) frame += dropped * ((rest - dropped) / perMinute);
    }
    const std::int64_t frames = frame % nominal;
    const std::int64_t seconds = frame / nominal;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(seconds / 3600),
        static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60), drop ? ';' : ':',
        static_cast<long long>(frames));
    return text;
}

} // namespace reelwick
