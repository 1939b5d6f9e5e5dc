/*
 * Holds proposed bounds for one cut, starting from the cut's own, and leaves the cut itself
 * unwritten. Buttons, nudges and drags each work out a time and pass it to edge(), which clamps
 * it, notifies QML and asks the host for a preview. Strip geometry maps the range's low to high
 * onto the width less 20 pixels at either side. The bounds reach the host through the done
 * callback.
 */
#include "screens/movie_editor/trim_panel.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace reelwick {

TrimPanel::TrimPanel(CutRef cut, std::int64_t duration, double fps, QStringList thumbnails, Callbacks callbacks,
    QObject* parent)
    : QObject(parent)
    , m_cut(std::move(cut))
    , m_duration(duration)
    , m_range(*m_cut, duration, fps)
    , m_thumbnails(std::move(thumbnails))
    , m_callbacks(std::move(callbacks))
    , m_a(m_cut->a)
    , m_b(m_cut->b)
{
}

QString TrimPanel::clockOf(std::int64_t milliseconds)
{
    return QString::fromStdString(trimClock(milliseconds));
}

QString TrimPanel::startText() const
{
    return clockOf(m_a);
}

QString TrimPanel::endText() const
{
    return clockOf(m_b);
}

QString TrimPanel::playedText() const
{
    // Source time divided by speed: 3000 ms of source at speed 2 plays for 1500 ms.
    return clockOf(std::llround(double(m_b - m_a) / m_cut->speed));
}

QStringList TrimPanel::slotPictures() const
{
    QStringList pictures;
    const double span = double(m_range.high - m_range.low);
    const int m = int(m_thumbnails.size());
    for (int j = 0; j < 10; ++j) {
        // The host's pictures win slot by slot, and an empty one falls back to the source's
        // thumbnails.
        if (m_edgeThumbnails.size() == 10 && !m_edgeThumbnails[j].isEmpty()) {
            pictures << m_edgeThumbnails[j];
            continue;
        }
        if (m == 0 || m_duration <= 0) {
            pictures << QString();
            continue;
        }
        // Samples the middle of each slot. With a range of 2000 to 12000, a duration of 20000 and
        // 20 thumbnails, slot 0 is at 2500 ms and takes thumbnail 2.
        const double time = double(m_range.low) + (j + 0.5) * span / 10.0;
        const int index = int(std::clamp(std::floor(time / double(m_duration) * m), 0.0, double(m - 1)));
        pictures << m_thumbnails[index];
    }
    return pictures;
}

void TrimPanel::setEdgeThumbnails(QStringList pictures)
{
    m_edgeThumbnails = std::move(pictures);
    emit picturesChanged();
}

void TrimPanel::edge(bool start, qint64 value)
{
    // Remembered so that nudge() moves the edge touched last.
    m_startActive = start;
    if (start)
        m_a = m_range.clampStart(value, m_b);
    else
        m_b = m_range.clampEnd(m_a, value);
    emit changed();
    // The end shows the last frame inside the cut, not the first one after it.
    if (m_callbacks.preview) m_callbacks.preview(start ? m_a : std::max(m_a, m_b - m_range.minimum));
}

void TrimPanel::nudge(int frames)
{
    stepEdge(m_startActive, frames);
}

void TrimPanel::stepEdge(bool start, int frames)
{
    edge(start, step(start, frames));
}

std::int64_t TrimPanel::step(bool start, int frames) const
{
    // At 25 fps a frame is 40 ms, so two frames from 1000 ask for 1080 before quantizing. Nothing
    // is changed here, which lets the step labels show where a step would land.
    const std::int64_t value = m_range.quantize(double(start ? m_a : m_b) + frames * 1000.0 / m_range.fps);
    return start ? m_range.clampStart(value, m_b) : m_range.clampEnd(m_a, value);
}

double TrimPanel::px(qint64 time, double width) const
{
    // A width of 340 leaves a track of 300; with a span of 6000, a time 2000 past low lies at 100
    // + 20 = 120. The lower limits of 1 keep narrow widths and empty ranges from dividing by zero
    // or reversing the track.
    const double track = std::max(1.0, width - 40);
    const double span = std::max<double>(1, double(m_range.high - m_range.low));
    return double(time - m_range.low) * track / span + 20;
}

QVariantMap TrimPanel::handleArea(bool start, double width) const
{
    const double p = px(start ? m_a : m_b, width);
    // The areas meet halfway between the handles so they never compete for a touch. Handles at 100
    // and 110 split at 105: the start gets 80 to 105, the end 105 to 130.
    const double mid = (px(m_a, width) + px(m_b, width)) / 2;
    const double left = start ? std::max(0.0, p - 20) : std::max(mid, p - 20);
    const double right = start ? std::min(mid, p + 20) : std::min(width, p + 20);
    const double areaWidth = std::max(1.0, right - left);
    const double grip = std::clamp(p - left - 5, 0.0, std::max(0.0, areaWidth - 10));
    return { { QStringLiteral("x"), left }, { QStringLiteral("width"), areaWidth },
        { QStringLiteral("gripX"), grip } };
}

void TrimPanel::beginDrag(bool start, double x)
{
    m_dragX = x;
    m_dragValue = start ? m_a : m_b;
    // Setting the unchanged value makes this edge the active one and shows its frame before the
    // pointer moves.
    edge(start, m_dragValue);
}

void TrimPanel::dragTo(bool start, double x, double width)
{
    const double track = std::max(1.0, width - 40);
    const double span = double(m_range.high - m_range.low);
    // Measured from where the drag began, not from the last move, so rounding and clamping do not
    // build up. With a track of 300 and a span of 6000, 15 pixels are 300 ms.
    edge(start, m_range.quantize(double(m_dragValue) + (x - m_dragX) * span / track));
}

void TrimPanel::cancel()
{
    if (m_callbacks.cancel) m_callbacks.cancel();
}

void TrimPanel::done()
{
    if (m_callbacks.done) m_callbacks.done(m_a, m_b);
}

} // namespace reelwick
