/*
 * Converts between time in microseconds and pixels across, and between lanes and rows down, from
 * three numbers: the width, the zoom and the time at the left edge. The conversions x, time and
 * span read that state; zooming, fitting, scrolling and revealing change it, and keep the left
 * edge at zero or later. Hit testing and the ruler's ticks are worked out from the same
 * conversions, so they agree with what is drawn through them. The width has to be set before
 * fitting or zooming, since the zoom limits come from it.
 */
#include "screens/project/timeline/timeline_geometry.h"

#include <algorithm>
#include <cmath>

namespace reelwick {

namespace {
constexpr double second = 1'000'000.0;
} // namespace

TimelineGeometry::TimelineGeometry(TimelineLayout layout)
    : m_layout(layout)
{
}

void TimelineGeometry::setWidth(double width)
{
    // At least one pixel of lanes remains, so the smallest zoom, which is derived from this width,
    // stays above zero and the divisions by the zoom hold.
    m_width = std::max(width, m_layout.header + 1);
}

std::int64_t TimelineGeometry::visibleSpan() const
{
    return span(m_width - m_layout.header);
}

double TimelineGeometry::x(std::int64_t time) const
{
    // With a header of 132, 100 pixels per second and the left edge at 0, a time of 2,000,000
    // lands at 132 + 200 = 332.
    return m_layout.header + double(time - m_left) * m_pixelsPerSecond / second;
}

std::int64_t TimelineGeometry::time(double x) const
{
    // The inverse of x, rounded to a whole microsecond. A point over the header gives a time
    // before the left edge, which can be negative.
    return m_left + std::llround((x - m_layout.header) * second / m_pixelsPerSecond);
}

std::int64_t TimelineGeometry::span(double pixels) const
{
    return std::llround(pixels * second / m_pixelsPerSecond);
}

void TimelineGeometry::zoomAround(double factor, double x, double fps)
{
    // Read before the zoom changes, because time depends on it.
    const std::int64_t anchor = time(x);
    const double least = (m_width - m_layout.header) / 3600.0;
    // The upper limit is never below the lower one, even at a frame rate of 0; std::clamp needs
    // its bounds in order.
    const double most = std::max(least, 60.0 * fps);
    m_pixelsPerSecond = std::clamp(m_pixelsPerSecond * factor, least, most);
    // Near the start the limit at zero wins, and the time under the pointer then shifts.
    m_left = std::max<std::int64_t>(0, anchor - span(x - m_layout.header));
}

void TimelineGeometry::fit(std::int64_t duration, double fps)
{
    const double usable = std::max(1.0, m_width - m_layout.header - 24);
    // Lasts at least one frame, so an empty timeline does not divide by zero. At a width of 800,
    // ten seconds get (800 - 132 - 24) / 10 = 64.4 pixels per second.
    const double seconds = std::max(double(duration) / second, 1.0 / std::max(fps, 1.0));
    m_pixelsPerSecond = std::clamp(usable / seconds, (m_width - m_layout.header) / 3600.0, 60.0 * std::max(fps, 1.0));
    m_left = 0;
}

std::int64_t TimelineGeometry::maxLeft(std::int64_t duration) const
{
    // The end can be scrolled back to the middle of the view; a timeline shorter than half a view
    // does not scroll at all.
    return std::max<std::int64_t>(0, duration - visibleSpan() / 2);
}

void TimelineGeometry::scrollBy(double pixels, std::int64_t duration)
{
    scrollTo(m_left + span(pixels), duration);
}

void TimelineGeometry::scrollTo(std::int64_t left, std::int64_t duration)
{
    m_left = std::clamp<std::int64_t>(left, 0, maxLeft(duration));
}

void TimelineGeometry::reveal(std::int64_t time, std::int64_t duration)
{
    const std::int64_t margin = span(24);
    // Going right stops at maxLeft, but a view already past it, where zoomAround can leave it,
    // stays put instead of jumping back.
    if (time < m_left + margin) m_left = std::max<std::int64_t>(0, time - margin);
    else if (time > m_left + visibleSpan() - margin) m_left = std::min(time - visibleSpan() + margin, std::max(maxLeft(duration), m_left));
}

std::int64_t TimelineGeometry::scrollLength(std::int64_t duration) const
{
    // The second value covers a view that reaches past the usual end, so the bar's handle still
    // fits inside its track.
    return std::max(duration + visibleSpan() / 2, m_left + visibleSpan());
}

std::optional<std::size_t> TimelineGeometry::laneAt(const EditTimeline& timeline, double y) const
{
    // Tested before the division: a negative row must not be cast to an unsigned number. With the
    // default layout y = 100 gives 70 / 58, so row 1.
    if (y < m_layout.ruler) return std::nullopt;
    const auto row = std::size_t((y - m_layout.ruler) / m_layout.laneHeight);
    const std::vector<std::size_t> rows = laneRows(timeline);
    if (row >= rows.size()) return std::nullopt;
    return rows[row];
}

std::size_t TimelineGeometry::rowOfLane(const EditTimeline& timeline, std::size_t lane) const
{
    // A lane missing from the rows gives the number of rows, one past the last.
    const std::vector<std::size_t> rows = laneRows(timeline);
    return std::size_t(std::find(rows.begin(), rows.end(), lane) - rows.begin());
}

std::optional<TimelineHit> TimelineGeometry::hit(const EditTimeline& timeline, double x, double y) const
{
    if (x < m_layout.header) return std::nullopt;
    const std::optional<std::size_t> lane = laneAt(timeline, y);
    if (!lane) return std::nullopt;
    const std::vector<Shot>& shots = timeline.lanes[*lane].shots;
    const double top = rowTop(rowOfLane(timeline, *lane)) + 3;
    // Handles get a pass of their own over the whole lane, so they win over edges and bodies, a
    // neighbouring shot's included.
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Shot& shot = shots[i];
        const double from = this->x(shot.start), to = this->x(shot.start + shot.length);
        const auto near = [&](std::int64_t time) { return std::abs(x - this->x(time)) <= m_layout.grip; };
        if (y < top + m_layout.fadeStrip && x >= from && x <= to) {
            // The nearer of the two handles, where a short shot has them close.
            const std::int64_t in = shot.start + shot.fadeIn.length, out = shot.start + shot.length - shot.fadeOut.length;
            if (near(in) || near(out))
                return TimelineHit { { *lane, i },
                    std::abs(x - this->x(in)) <= std::abs(x - this->x(out)) ? ShotPart::fadeIn : ShotPart::fadeOut };
        }
        // The start of a dissolve lies over the shot before, so the point need not be inside this
        // one.
        if (shot.transitionIn && y > top + m_layout.laneHeight / 2) {
            if (near(shot.start - shot.transitionIn->before)) return TimelineHit { { *lane, i }, ShotPart::transitionStart };
            if (near(shot.start + shot.transitionIn->after)) return TimelineHit { { *lane, i }, ShotPart::transitionEnd };
        }
    }
    std::optional<TimelineHit> found;
    double nearest = 0;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const double from = this->x(shots[i].start);
        const double to = this->x(shots[i].start + shots[i].length);
        // A shot 9 pixels wide gets grips of 3, which leaves its middle free for moving.
        const double grip = std::min(m_layout.grip, (to - from) / 3);
        if (x < from - grip || x > to + grip) continue;
        TimelineHit candidate { { *lane, i }, ShotPart::body };
        double distance = 0;
        if (std::abs(x - from) <= grip) {
            candidate.part = ShotPart::head;
            distance = std::abs(x - from);
        } else if (std::abs(x - to) <= grip) {
            candidate.part = ShotPart::tail;
            distance = std::abs(x - to);
        } else if (x < from || x > to) {
            continue;
        }
        // Where two shots meet, the nearer edge wins, and at the same distance the edge of the shot the
        // pointer is inside; a body always wins over an edge beside it.
        const bool inside = x >= from && x <= to;
        // With a cut at 200 and the pointer at 201, the left shot's tail counts 1.5 and the right
        // shot's head 1, so the head is taken.
        if (!inside) distance += 0.5;
        // Exactly on the cut both distances are 0, and the strict comparison keeps the earlier
        // shot's tail.
        if (!found || (found->part != ShotPart::body && (candidate.part == ShotPart::body || distance < nearest))) {
            found = candidate;
            nearest = distance;
        }
    }
    return found;
}

std::vector<RulerTick> TimelineGeometry::ticks(double fps, double labelWidth) const
{
    // Round steps: frames where a frame is wide (counts that divide a second, so every second is
    // labelled), then seconds and minutes.
    const double frame = second / std::max(fps, 1.0);
    // Rounded, so 29.97 counts as 30 when choosing steps. At 25 frames a second just the steps of
    // 1 and 5 frames divide evenly.
    const auto perSecond = std::max<std::int64_t>(1, std::llround(fps));
    std::vector<double> steps;
    for (const std::int64_t frames : { 1, 2, 3, 5, 6, 10, 12, 15 })
        if (perSecond % frames == 0 && frames < perSecond) steps.push_back(double(frames) * frame);
    for (const double seconds : { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000 })
        steps.push_back(seconds * second);
    // When no step is wide enough, the longest one stands.
    double step = steps.back();
    for (const double candidate : steps)
        if (candidate * m_pixelsPerSecond / second >= labelWidth) {
            step = candidate;
            break;
        }
    const int parts = step < second ? std::max(1, int(std::lround(step / frame))) : 5;
    // A step of 10 frames gets a tick every 2, a step of 3 one per frame, and a step of one second
    // one every 200 ms.
    const double minor = step / std::min(parts, 5);
    std::vector<RulerTick> ticks;
    const std::int64_t first = std::int64_t(std::floor(double(m_left) / minor));
    const std::int64_t last = std::int64_t(std::ceil(double(m_left + visibleSpan()) / minor));
    for (std::int64_t i = std::max<std::int64_t>(0, first); i <= last; ++i) {
        const double at = double(i) * minor;
        // Rounding can leave a multiple of the step just above or just below it, so both sides
        // within a microsecond count as labelled.
        const double inStep = std::fmod(at, step);
        ticks.push_back({ std::llround(at), inStep < 1 || step - inStep < 1 });
    }
    return ticks;
}

} // namespace reelwick
