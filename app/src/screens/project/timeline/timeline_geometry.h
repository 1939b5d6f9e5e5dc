// Where the timeline draws things: time across (a zoom in pixels per second and the time at the
// left edge of the lanes), lanes down (video lanes above audio lanes, the highest video lane on
// top), the ruler's ticks, and what lies under a point. Plain C++, so it is tested without a window.
#pragma once

#include "model/timeline_edits.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace reelwick {

struct TimelineLayout {
    double header = 132; // lane names on the left
    double ruler = 30;
    double laneHeight = 58;
    double grip = 6; // how near an edge a press takes the edge rather than the body
    double fadeStrip = 10; // the strip along a shot's top where its fade handles are
};

// What a press on a shot takes: the shot itself, an edge to trim, the handle of its fade in or out
// (at its top corners), or an edge of the dissolve into it (in the lower half of the lane).
enum class ShotPart { body, head, tail, fadeIn, fadeOut, transitionStart, transitionEnd };

struct TimelineHit {
    ShotPlace place;
    ShotPart part = ShotPart::body;
    friend bool operator==(const TimelineHit&, const TimelineHit&) = default;
};

struct RulerTick {
    std::int64_t time = 0;
    bool labelled = false;
};

class TimelineGeometry {
public:
    explicit TimelineGeometry(TimelineLayout layout = {});

    const TimelineLayout& layout() const { return m_layout; }
    double width() const { return m_width; }
    void setWidth(double width);
    double pixelsPerSecond() const { return m_pixelsPerSecond; }
    // The time at the left edge of the lanes.
    std::int64_t left() const { return m_left; }
    // How long a stretch of time the lanes show.
    std::int64_t visibleSpan() const;

    double x(std::int64_t time) const;
    std::int64_t time(double x) const;
    // The time `pixels` wide at this zoom.
    std::int64_t span(double pixels) const;

    // Zooms by `factor` keeping the time under `x` where it is; the zoom stays between a whole hour
    // across the lanes and a frame 60 pixels wide.
    void zoomAround(double factor, double x, double fps);
    // Shows `duration` whole, with a little room after its end.
    void fit(std::int64_t duration, double fps);
    // Scrolls by `pixels` (positive: later), within the timeline and half a view past its end.
    void scrollBy(double pixels, std::int64_t duration);
    void scrollTo(std::int64_t left, std::int64_t duration);
    // Scrolls the least that brings `time` into view.
    void reveal(std::int64_t time, std::int64_t duration);
    // The scroll bar: the whole length it stands for, given the timeline's duration.
    std::int64_t scrollLength(std::int64_t duration) const;

    double rowTop(std::size_t row) const { return m_layout.ruler + double(row) * m_layout.laneHeight; }
    std::optional<std::size_t> laneAt(const EditTimeline& timeline, double y) const;
    std::size_t rowOfLane(const EditTimeline& timeline, std::size_t lane) const;

    // The shot under a point of the lanes, and which part of it: a fade handle or a dissolve's edge
    // within the grip first, then an edge within the grip (or a third of a narrow shot) trims, the
    // rest moves.
    std::optional<TimelineHit> hit(const EditTimeline& timeline, double x, double y) const;

    // Ticks of the ruler across the view: labelled ones at a round step at least `labelWidth`
    // pixels apart, and four or five plain ones between.
    std::vector<RulerTick> ticks(double fps, double labelWidth) const;

private:
    std::int64_t maxLeft(std::int64_t duration) const;

    TimelineLayout m_layout;
    double m_width = 800;
    double m_pixelsPerSecond = 100;
    std::int64_t m_left = 0;
};

} // namespace reelwick
