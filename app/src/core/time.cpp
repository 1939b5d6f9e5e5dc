/*
 * Converts between microseconds, frame numbers and timecode labels. Frame counting goes through an
 * exact fraction from `rationalRate`, while timecode works from the rate as a double and a whole
 * number of frames per second. `labelFrames` and `timecode` are two directions of one drop-frame
 * rule, so a change to the skipped numbers has to reach both.
 */
#include "core/time.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace reelwick {

std::pair<std::int64_t, std::int64_t> rationalRate(double fps)
{
    // The first denominator that fits within a millionth wins, then the fraction is reduced. 12.5
    // fails at 1 and 1001, and at 100 gives 1250/100, so 25/2. A rate given as 29.97 becomes
    // 2997/100, while 29.97002997 becomes 30000/1001.
    for (std::int64_t den : { 1, 1001, 100, 1000, 10000 }) {
        const double num = std::round(fps * double(den));
        if (std::fabs(num / double(den) - fps) < 1e-6) {
            const std::int64_t common = std::gcd(std::int64_t(num), den);
            return { std::int64_t(num) / common, den / common };
        }
    }
    // Another exact fraction (a camera's 33570000/1119679): the simplest whose quotient is this rate.
    std::int64_t previousNum = 1, previousDen = 0, num = std::int64_t(std::floor(fps)), den = 1;
    double rest = fps - std::floor(fps);
    // Continued fraction: each round takes the whole part of the inverted remainder as the next
    // term, which gives a closer fraction with larger numbers. It stops once the quotient is the
    // same double as `fps`.
    for (int terms = 0; double(num) / double(den) != fps && rest > 0 && terms < 40; ++terms) {
        const double inverse = 1 / rest;
        const auto term = std::int64_t(std::floor(inverse));
        rest = inverse - double(term);
        const std::int64_t nextNum = term * num + previousNum, nextDen = term * den + previousDen;
        // A term that would pass either bound is dropped; the exact comparison after the loop then
        // decides whether the fraction so far is good enough.
        if (nextDen > 100'000'000 || nextNum > (std::int64_t(1) << 40)) break;
        previousNum = std::exchange(num, nextNum);
        previousDen = std::exchange(den, nextDen);
    }
    if (num > 0 && double(num) / double(den) == fps) return { num, den };
    // No exact fraction was found within the bounds, so the rate is rounded to thousandths and
    // left unreduced.
    return { std::int64_t(std::round(fps * 1000)), 1000 };
}

std::string rateText(double fps)
{
    const auto [num, den] = rationalRate(fps);
    return std::to_string(num) + "/" + std::to_string(den);
}

std::int64_t framesIn(std::int64_t microseconds, double fps)
{
    const auto [num, den] = rationalRate(fps);
    const __int128 scale = __int128(den) * 1000000;
    // Adding half the divisor before the division rounds to nearest: 20000 µs at 25 fps is half a
    // frame, (1000000 + 1000000) / 2000000 = 1. The products are 128-bit because `num` can reach
    // 2^40, which times a span of hours no longer fits in 64 bits.
    return std::int64_t((__int128(microseconds) * num * 2 + scale) / (2 * scale));
}

// The frame number times the time base, in doubles, against the time as written in a graph (which
// is how a shot's frames were counted when shots were laid over a canvas; renders keep those frames).
std::int64_t firstFrameFrom(std::int64_t microseconds, double fps)
{
    const auto [num, den] = rationalRate(fps);
    const double step = double(den) / double(num);
    // Written to six decimals and read back, so the comparison uses the very double a reader of
    // the graph's text gets.
    const double time = std::strtod(secondsText(microseconds).c_str(), nullptr);
    // The estimate may be off by rounding, so the search starts two frames early, but not below 0,
    // and walks up. One second at 25 fps starts at 23 and stops at 25.
    std::int64_t n = std::max<std::int64_t>(std::int64_t(time * double(num) / double(den)) - 2, 0);
    while (double(n) * step < time)
        ++n;
    return n;
}

std::string secondsText(std::int64_t microseconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", double(microseconds) / 1000000.0);
    return text;
}

double ntscRate(std::int64_t timebase)
{
    return double(timebase) * 1000.0 / 1001.0;
}

bool isDropFrameRate(double fps)
{
    // The tolerance accepts both 29.97 and 30000/1001 but keeps out 30 and 60.
    return std::abs(fps - 30000.0 / 1001.0) < 0.005 || std::abs(fps - 60000.0 / 1001.0) < 0.005;
}

std::int64_t timecodeBase(double fps)
{
    // At least 1, because `timecode` divides by it.
    return std::max<std::int64_t>(1, std::llround(fps));
}

namespace {

bool countsDropFrame(std::int64_t base, bool drop)
{
    return drop && (base == 30 || base == 60);
}

// The numbers a drop-frame count skips at the start of a minute: 2 at 29.97, 4 at 59.94.
std::int64_t droppedPerMinute(std::int64_t base)
{
    return base / 15;
}

} // namespace

std::int64_t labelFrames(const TimecodeLabel& label, std::int64_t base, bool drop)
{
    const std::int64_t totalMinutes = label.hours * 60 + label.minutes;
    std::int64_t count = (totalMinutes * 60 + label.seconds) * base + label.frames;
    // Every minute but each tenth skips numbers. At base 30, 00:01:00;02 is 1802 - 2 = frame 1800,
    // and 00:10:00;00 is 18000 - 2 * 9 = frame 17982.
    if (countsDropFrame(base, drop)) count -= droppedPerMinute(base) * (totalMinutes - totalMinutes / 10);
    return count;
}

std::string timecode(std::int64_t microseconds, double fps)
{
    const std::int64_t base = timecodeBase(fps);
    std::int64_t frame = std::llround(double(std::max<std::int64_t>(0, microseconds)) * fps / 1'000'000.0);
    const bool drop = isDropFrameRate(fps);
    if (countsDropFrame(base, drop)) {
        // Numbers the count skips, added back so that the plain split below reads the labels.
        const std::int64_t dropped = droppedPerMinute(base);
        // At 29.97, ten minutes hold 18000 - 18 = 17982 frames, and a minute that skips holds
        // 1798.
        const std::int64_t perTenMinutes = base * 600 - dropped * 9;
        const std::int64_t perMinute = base * 60 - dropped;
        const std::int64_t tens = frame / perTenMinutes;
        const std::int64_t rest = frame % perTenMinutes;
        frame += dropped * 9 * tens;
        // The first minute of each ten skips nothing and is `dropped` frames longer, hence the
        // subtraction. At 29.97, frame 1799 adds 2 * (1797 / 1798) = 0 and reads 00:00:59;29;
        // frame 1800 adds 2 * (1798 / 1798) = 2 and reads 00:01:00;02.
        if (rest > dropped) frame += dropped * ((rest - dropped) / perMinute);
    }
    const std::int64_t frames = frame % base;
    const std::int64_t seconds = frame / base;
    char text[48];
    // Hours do not wrap at 24: a time of 25 hours is written with 25.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(seconds / 3600),
        static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60), drop ? ';' : ':',
        static_cast<long long>(frames));
    return text;
}

} // namespace reelwick
