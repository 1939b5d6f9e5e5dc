/*
 * Draws the timeline and turns mouse, wheel, keys and dropped files into calls on the screen
 * object, which holds the timeline; nothing here edits it directly. A press records a drag in
 * m_drag, moves update its time and lane, and the release clears it and sends the outcome to the
 * screen. Edits come back through the screen's signals, which repaint at once and restart a timer
 * that rebuilds the item lists. Public entry points test for a screen and a timeline first; the
 * helpers for painting shots and for dragging rely on that.
 */
#include "screens/project/timeline/timeline_view.h"

#include "studio/language.h"
#include "core/time.h"
#include "screens/project/project_file.h"
#include "screens/project/timeline/timeline_previews.h"
#include "studio/theme.h"

#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace reelwick {

namespace {
// In pixels, so the pull covers less time the closer the zoom: 80 ms at 100 pixels per second.
constexpr double snapPixels = 8;
constexpr double dragStartPixels = 4;
constexpr double narrowestItem = 6; // shots narrower than this are not items of their own
const QColor videoShot(0x3B, 0x6E, 0xA8);
const QColor audioShot(0x3C, 0x8D, 0x5E);
const QColor refused(0xE0, 0x4F, 0x4F);

QColor themed(QRgb rgb)
{
    // The QColor constructor taking a QRgb ignores its alpha; fromRgba keeps it.
    return QColor::fromRgba(rgb);
}
} // namespace

TimelineView::TimelineView(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(true);
    // The item declares that it covers its whole area, so the fill colour has to paint what the
    // ruler and the lanes leave bare.
    setOpaquePainting(true);
    setFillColor(themed(studioTheme.background));
    // Each start begins the wait anew, so a run of changes rebuilds the items once, 120 ms after
    // the last.
    m_itemsTimer.setSingleShot(true);
    m_itemsTimer.setInterval(120);
    connect(&m_itemsTimer, &QTimer::timeout, this, &TimelineView::refreshItems);
    // Lane names and the tip follow the interface language.
    connect(&profile(), &LocalProfile::changed, this, [this] {
        update();
        refreshItems();
    });
}

void TimelineView::setScreen(ProjectFileScreen* screen)
{
    // Setting the same screen again must not throw away the zoom and scroll position.
    if (screen == m_screen) return;
    if (m_screen) disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    // A new screen's timeline gets a first fit of its own.
    m_fitted = false;
    if (m_screen) {
        connect(m_screen, &ProjectFileScreen::changed, this, &TimelineView::timelineChanged);
        connect(&m_screen->previews(), &TimelinePreviews::changed, this, [this] { update(); });
        connect(m_screen, &ProjectFileScreen::playheadChanged, this, [this] {
            // While scrubbing, the view stays still: scrolling it under the pointer would change
            // the time the pointer stands for and move the playhead again.
            if (!m_drag || m_drag->kind != Drag::Kind::scrub) m_geometry.reveal(m_screen->playhead(), duration());
            viewMoved();
        });
    }
    emit screenChanged();
    timelineChanged();
}

std::int64_t TimelineView::duration() const
{
    return m_screen && m_screen->timeline() ? m_screen->timeline()->duration() : 0;
}

void TimelineView::timelineChanged()
{
    // The first fit waits for both a timeline and a width beyond the header, whichever comes last;
    // until then geometryChange keeps coming back here.
    if (!m_fitted && m_screen && m_screen->timeline() && width() > m_geometry.layout().header) {
        m_fitted = true;
        m_geometry.fit(duration(), m_screen->timeline()->fps);
        emit viewChanged();
    }
    update();
    // The screen tells of every change (busy, messages, the player): the items follow once it rests.
    m_itemsTimer.start();
}

void TimelineView::viewMoved()
{
    emit viewChanged();
    update();
    m_itemsTimer.start();
}

void TimelineView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Has to come before any fitting, which reads the width from the geometry.
    m_geometry.setWidth(newGeometry.width());
    if (!m_fitted) {
        // The first fit has not happened yet, and this width may be what it was waiting for.
        timelineChanged();
    } else if (m_fitting && newGeometry.width() != oldGeometry.width()) {
        // A timeline shown whole stays whole as the window is resized, until scrolling or zooming
        // by hand clears m_fitting.
        fit();
    } else {
        viewMoved();
    }
}

double TimelineView::contentHeight() const
{
    // The row after the last starts where the last one ends, so its top is the height of the ruler
    // and all the lanes.
    const std::size_t lanes = m_screen && m_screen->timeline() ? m_screen->timeline()->lanes.size() : 0;
    return m_geometry.rowTop(lanes) + 8;
}

double TimelineView::scrollPosition() const
{
    // A share from 0 to 1 of the scroll length, which is taken as at least 1 so that an empty
    // timeline does not divide by zero.
    return double(m_geometry.left()) / double(std::max<std::int64_t>(1, m_geometry.scrollLength(duration())));
}

double TimelineView::scrollSize() const
{
    return std::min(1.0, double(m_geometry.visibleSpan()) / double(std::max<std::int64_t>(1, m_geometry.scrollLength(duration()))));
}

void TimelineView::setScrollPosition(double share)
{
    // From here on a resize keeps this position instead of fitting again.
    m_fitting = false;
    // Multiplies by the length that scrollPosition divides by, so a share read there leads back to
    // the same left edge, within the scroll limits.
    m_geometry.scrollTo(std::llround(share * double(m_geometry.scrollLength(duration()))), duration());
    viewMoved();
}

void TimelineView::zoomBy(double factor, double x)
{
    if (!m_screen || !m_screen->timeline()) return;
    m_fitting = false;
    // The zoom limit needs the frame rate, which is why nothing happens without a timeline.
    m_geometry.zoomAround(factor, x, m_screen->timeline()->fps);
    viewMoved();
}

// A playhead out of view still serves as the fixed point; the view then grows around a spot beside
// it.
void TimelineView::zoomIn()
{
    // Around the playhead, which stays where it is on screen.
    zoomBy(1.5, m_screen ? m_geometry.x(m_screen->playhead()) : m_geometry.layout().header);
}

void TimelineView::zoomOut()
{
    // The inverse of zoomIn's factor, so one step in and one out give the same zoom unless a limit
    // was reached.
    zoomBy(1 / 1.5, m_screen ? m_geometry.x(m_screen->playhead()) : m_geometry.layout().header);
}

void TimelineView::fit()
{
    if (!m_screen || !m_screen->timeline()) return;
    // Remembered so that later changes of width fit again.
    m_fitting = true;
    m_geometry.fit(duration(), m_screen->timeline()->fps);
    viewMoved();
}

void TimelineView::refreshItems()
{
    // The lists are built from nothing each time, so items of removed shots or lanes cannot
    // linger.
    m_shotItems.clear();
    m_laneItems.clear();
    const EditTimeline* timeline = m_screen && m_screen->timeline() ? &*m_screen->timeline() : nullptr;
    if (timeline) {
        const std::vector<std::size_t> rows = laneRows(*timeline);
        const double right = width();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const std::size_t lane = rows[row];
            const double top = m_geometry.rowTop(row);
            const double height = m_geometry.layout().laneHeight;
            m_laneItems << QVariantMap { { "lane", int(lane) }, { "y", top }, { "height", height },
                { "name", m_screen->laneName(lane) }, { "audio", timeline->lanes[lane].audio },
                { "enabled", timeline->lanes[lane].enabled } };
            const std::vector<Shot>& shots = timeline->lanes[lane].shots;
            for (std::size_t i = 0; i < shots.size(); ++i) {
                // Clipped to the visible lanes. A shot wholly outside them ends up with a negative
                // width and is dropped by the test below.
                const double from = std::max(m_geometry.x(shots[i].start), m_geometry.layout().header);
                const double to = std::min(m_geometry.x(shots[i].start + shots[i].length), right);
                if (to - from < narrowestItem) continue;
                // The index is the shot's place in its lane, not in this list, so skipped shots do
                // not shift it. The 3 and 6 pixels match the box that paintLanes draws.
                m_shotItems << QVariantMap { { "lane", int(lane) }, { "index", int(i) }, { "x", from },
                    { "y", top + 3 }, { "width", to - from }, { "height", height - 6 },
                    { "name", m_screen->shotName({ lane, i }) }, { "selected", m_screen->isSelected({ lane, i }) } };
            }
        }
    }
    emit itemsChanged();
}

// ---- drawing

void TimelineView::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The order is the stacking: the ruler goes over the lanes, the playhead over both, and the
    // tip last.
    paintLanes(*painter);
    paintRuler(*painter);
    if (!m_screen || !m_screen->timeline()) return;
    // The playhead over everything.
    const double x = m_geometry.x(m_screen->playhead());
    // Outside the lanes the playhead is left out, or it would cross the lane names.
    if (x >= m_geometry.layout().header && x <= width()) {
        painter->setPen(QPen(themed(studioTheme.primary), 1.5));
        painter->drawLine(QPointF(x, m_geometry.layout().ruler - 8), QPointF(x, height()));
        QPainterPath handle;
        const double top = m_geometry.layout().ruler - 12;
        handle.moveTo(x - 6, top);
        handle.lineTo(x + 6, top);
        handle.lineTo(x, top + 9);
        handle.closeSubpath();
        painter->fillPath(handle, themed(studioTheme.primary));
    }
    // The tip needs a shot that fits where it is held; when dragResult is empty there are no times
    // to show.
    if (m_drag && m_drag->started && (m_drag->kind == Drag::Kind::trim || m_drag->kind == Drag::Kind::move))
        if (const std::optional<Shot> result = dragResult()) paintTip(*painter, *result);
}

void TimelineView::paintRuler(QPainter& painter) const
{
    const TimelineLayout& layout = m_geometry.layout();
    painter.fillRect(QRectF(0, 0, width(), layout.ruler), themed(studioTheme.surface));
    // The bare strip is still painted, so the ruler has its background before a timeline arrives.
    if (!m_screen || !m_screen->timeline()) return;
    const double fps = m_screen->timeline()->fps;
    // Counted from the timeline's own timecode where its file gave one.
    const std::int64_t origin = m_screen->timeline()->timecodeStart.value_or(0);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The width of a full timecode plus a gap sets how close labels may come, and with it which
    // step the ticks take.
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00:00")) + 24;
    painter.save();
    // A label whose tick lies left of the lanes would otherwise run over the header.
    painter.setClipRect(QRectF(layout.header, 0, width() - layout.header, layout.ruler));
    QColor tick = themed(studioTheme.onSurface);
    for (const RulerTick& at : m_geometry.ticks(fps, labelWidth)) {
        const double x = m_geometry.x(at.time);
        tick.setAlphaF(at.labelled ? 0.7 : 0.35);
        painter.setPen(QPen(tick, 1));
        painter.drawLine(QPointF(x, layout.ruler - (at.labelled ? 12 : 6)), QPointF(x, layout.ruler));
        if (at.labelled)
            painter.drawText(QPointF(x + 4, layout.ruler - 14), QString::fromStdString(timecode(origin + at.time, fps)));
    }
    // Lifts the clip, which leaves out the header where the next text goes.
    painter.restore();
    // The playhead's timecode above the lane names.
    painter.setPen(themed(studioTheme.onSurface));
    painter.drawText(QRectF(8, 0, layout.header - 12, layout.ruler), Qt::AlignVCenter | Qt::AlignLeft,
        m_screen->playheadText());
}

void TimelineView::paintLanes(QPainter& painter) const
{
    if (!m_screen || !m_screen->timeline()) return;
    const EditTimeline& timeline = *m_screen->timeline();
    const TimelineLayout& layout = m_geometry.layout();
    const std::vector<std::size_t> rows = laneRows(timeline);
    // Decides for the whole timeline whether video lanes show a waveform and can be marked as
    // muted.
    const bool hasAudioLane = std::any_of(
        timeline.lanes.begin(), timeline.lanes.end(), [](const Lane& lane) { return lane.audio; });
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const std::int64_t from = m_geometry.left();
    // With the left edge, this bounds the visible time, so shots outside it are skipped.
    const std::int64_t to = m_geometry.time(width());
    // Worked out once for all rows. Empty means either that no trim or move is under way or that
    // its result is refused.
    const std::optional<Shot> dragged
        = m_drag && m_drag->started && (m_drag->kind == Drag::Kind::trim || m_drag->kind == Drag::Kind::move) ? dragResult() : std::nullopt;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::size_t lane = rows[row];
        const double top = m_geometry.rowTop(row);
        QColor band = themed(studioTheme.surface);
        if (row % 2) band = band.lighter(112);
        painter.fillRect(QRectF(layout.header, top, width() - layout.header, layout.laneHeight), band.darker(130));
        // One pixel short, which leaves a thin line between the headers of neighbouring lanes.
        painter.fillRect(QRectF(0, top, layout.header, layout.laneHeight - 1), band);
        painter.setPen(themed(studioTheme.onSurface));
        // The name leaves room for the lane's on/off button, which the page lays over the header.
        const bool enabled = timeline.lanes[lane].enabled;
        // Half opacity carries over to the lane's shots as well as its name.
        painter.setOpacity(enabled ? 1.0 : 0.5);
        painter.drawText(QRectF(12, top, layout.header - 50, layout.laneHeight), Qt::AlignVCenter | Qt::AlignLeft,
            metrics.elidedText(m_screen->laneName(lane), Qt::ElideRight, layout.header - 50));

        painter.save();
        painter.setClipRect(QRectF(layout.header, top, width() - layout.header, layout.laneHeight));
        const bool audio = timeline.lanes[lane].audio;
        // Video lanes carry the sound only where the timeline has no audio lane of its own.
        const bool sounding = audio || !hasAudioLane;
        const std::vector<Shot>& shots = timeline.lanes[lane].shots;
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const Shot& shot = shots[i];
            if (shot.start + shot.length < from || shot.start > to) continue;
            const bool moving = m_drag && m_drag->started && m_drag->place == ShotPlace { lane, i };
            // At least one pixel wide, so a short shot does not vanish when zoomed far out.
            const QRectF box(QPointF(m_geometry.x(shot.start), top + 3),
                QPointF(std::max(m_geometry.x(shot.start + shot.length), m_geometry.x(shot.start) + 1), top + layout.laneHeight - 3));
            // A medium's colour is packed with red in the top byte, then green and blue, and the
            // lowest byte is not used here: 0xFF8000FF gives 255, 128, 0.
            QColor fill = audio ? audioShot : videoShot;
            // A colour's box is its colour.
            if (shot.medium->kind == MediumKind::colour)
                fill = QColor(int(shot.medium->colour >> 24), int((shot.medium->colour >> 16) & 0xff),
                    int((shot.medium->colour >> 8) & 0xff));
            // Volume 0 counts as muted just where sound would be heard: in a lane that sounds, and
            // for a medium that has any.
            const bool muted = sounding && shot.volume == 0 && hasSound(*shot.medium);
            if (muted) fill = fill.darker(160);
            if (moving) fill.setAlphaF(0.35);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 3, 3);
            if (!moving) {
                painter.save();
                // Setting a clip replaces the one before, so the lane's area is intersected in
                // again; without it pictures would be drawn over the lane names.
                painter.setClipRect(box.intersected(QRectF(layout.header, top, width() - layout.header, layout.laneHeight)));
                if (!audio) paintPictures(painter, shot, box);
                // In an audio lane the waveform has the whole box, in a video lane the lower half,
                // on top of the pictures.
                if (sounding && !muted) paintWaveform(painter, shot, audio ? box : box.adjusted(0, box.height() / 2, 0, 0));
                painter.restore();
            }
            if (!moving) {
                const bool dragging = m_drag && m_drag->started && m_drag->place == ShotPlace { lane, i }
                    && (m_drag->kind == Drag::Kind::fade || m_drag->kind == Drag::Kind::transition);
                paintTransitions(painter, dragging ? draggedEnds(shot) : shot, box, m_screen->isSelected({ lane, i }));
            }
            if (m_screen->isSelected({ lane, i })) {
                painter.setPen(QPen(themed(studioTheme.primary), 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
            }
            // Narrower boxes have no room for a name.
            if (box.width() > 24) {
                // Cut to the visible lanes, so the name of a long shot stays at the left edge of
                // the view while its start is scrolled away.
                const QRectF text = box.adjusted(6, 4, -6, -4).intersected(QRectF(layout.header + 6, top, width(), layout.laneHeight));
                // A dark band under the name keeps it readable over pictures.
                painter.fillRect(QRectF(text.left() - 6, box.top(), text.width() + 12, metrics.height() + 6), QColor(0, 0, 0, 120));
                painter.setPen(themed(studioTheme.onSurface));
                QString name = QString::fromStdString(shot.medium->name);
                // The notice goes first, so that eliding cuts the medium's name and not the word
                // that the sound is off.
                if (muted) name = reelwick::tr(QStringLiteral("Звук выключен")) + QStringLiteral(" · ") + name;
                painter.drawText(text, Qt::AlignTop | Qt::AlignLeft, metrics.elidedText(name, Qt::ElideRight, text.width()));
            }
        }
        // Full strength again, so the landing box is plain to see in a disabled lane too. It is
        // drawn after the lane's shots and therefore lies over them.
        painter.setOpacity(1.0);
        // Where a dragged shot or edge would land.
        if (dragged && ((m_drag->kind == Drag::Kind::move && m_drag->lane == lane)
                           || (m_drag->kind == Drag::Kind::trim && m_drag->place.lane == lane))) {
            const QRectF box(QPointF(m_geometry.x(dragged->start), top + 3),
                QPointF(m_geometry.x(dragged->start + dragged->length), top + layout.laneHeight - 3));
            QColor fill = audio ? audioShot : videoShot;
            painter.setPen(QPen(themed(studioTheme.primary), 2));
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 3, 3);
        }
        painter.restore();
    }
    // A drop that would be refused: where the pointer holds it, in red.
    if (m_drag && m_drag->started && m_drag->kind == Drag::Kind::move && !dragged) {
        // The timeline may have changed during the drag, so the place is looked up again.
        const Shot* shot = shotAt(timeline, m_drag->place);
        // Lanes are not stored in the order they are shown, so the lane has to be turned into its
        // row.
        const double top = m_geometry.rowTop(m_geometry.rowOfLane(timeline, m_drag->lane));
        if (shot) {
            painter.setPen(QPen(refused, 2, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(QPointF(m_geometry.x(m_drag->time), top + 3),
                                        QPointF(m_geometry.x(m_drag->time + shot->length), top + layout.laneHeight - 3)),
                3, 3);
        }
    }
}

void TimelineView::paintPictures(QPainter& painter, const Shot& shot, const QRectF& box) const
{
    // Asking is also what starts the making, so a medium scrolled into view for the first time
    // gets a plain box now and a repaint later.
    const MediumPreview* preview = m_screen->previews().preview(shot.medium);
    // A still shows its one picture all along.
    const bool endless = !hasEnd(*shot.medium);
    // The duration and the length are divisors below, so neither may be zero. An endless medium
    // has no use for its duration.
    if (!preview || preview->pictures.empty() || (!endless && shot.medium->duration <= 0) || shot.length <= 0) return;
    const QImage& sample = preview->pictures.front();
    if (sample.isNull() || sample.height() <= 0) return;
    // The first picture sets the shape of each slot: 160 by 90 in a box 52 high gives about 92
    // pixels. The minimum of 16 limits how many are drawn.
    const double slot = std::max(16.0, box.height() * sample.width() / sample.height());
    // Source time per timeline time: a span of 4 s shown over a length of 2 s gives 2.
    const double speed = double(shot.span) / double(shot.length);
    // Starts a slot's width left of the lanes, so that one partly behind the header is drawn. With
    // the box at -500, slots of 92 and the header at 132, the first slot is at -40 and the second,
    // at 52, crosses the header's edge.
    const double from = std::max(box.left(), m_geometry.layout().header - slot);
    const double to = std::min(box.right(), width());
    const auto count = std::int64_t(preview->pictures.size());
    // Slots from the box's own left edge, so they stay put while the view scrolls.
    for (double x = box.left() + std::floor((from - box.left()) / slot) * slot; x < to; x += slot) {
        // The middle of the slot decides which picture it gets.
        const std::int64_t time = m_geometry.time(x + slot / 2);
        const double source = double(shot.source) + double(time - shot.start) * speed;
        // At 30 s into a medium of 120 s with 12 pictures the index is 3. The clamp catches slots
        // whose middle lies past either end of the medium.
        const std::int64_t index = endless ? 0
                                           : std::clamp<std::int64_t>(
                                               std::int64_t(source / double(shot.medium->duration) * double(count)), 0, count - 1);
        // A null picture leaves its slot showing the box's own colour.
        const QImage& picture = preview->pictures[std::size_t(index)];
        if (!picture.isNull()) painter.drawImage(QRectF(x, box.top(), slot, box.height()), picture);
    }
}

void TimelineView::paintWaveform(QPainter& painter, const Shot& shot, const QRectF& area) const
{
    const MediumPreview* preview = m_screen->previews().preview(shot.medium);
    if (!preview || preview->peaks.empty() || shot.length <= 0) return;
    const double speed = double(shot.span) / double(shot.length);
    const double middle = area.center().y();
    // Two pixels are spared above and below, so that the loudest peak does not touch the edge.
    const double reach = area.height() / 2 - 2;
    const auto count = std::int64_t(preview->peaks.size());
    // The length of one peak in microseconds, 20,000 at 50 peaks a second.
    const double perPeak = 1'000'000.0 / TimelinePreviews::peaksPerSecond;
    QColor ink(255, 255, 255, 150);
    painter.setPen(QPen(ink, 1));
    // Just the visible columns are walked, so the cost follows the width of the view and not the
    // length of the shot.
    const int from = int(std::max(area.left(), m_geometry.layout().header));
    const int to = int(std::min(area.right(), width()));
    for (int x = from; x < to; ++x) {
        // The loudest peak of the source under this column.
        const double start = double(shot.source) + double(m_geometry.time(x) - shot.start) * speed;
        const double end = double(shot.source) + double(m_geometry.time(x + 1) - shot.start) * speed;
        // At 100 pixels per second a column lasts 10 ms, half a peak, so neighbours share one.
        // Keeping last at or after first means that at least one peak is read per column.
        std::int64_t first = std::clamp<std::int64_t>(std::int64_t(start / perPeak), 0, count - 1);
        const std::int64_t last = std::clamp<std::int64_t>(std::int64_t(end / perPeak), first, count - 1);
        int loudest = 0;
        for (; first <= last; ++first)
            loudest = std::max<int>(loudest, preview->peaks[std::size_t(first)]);
        // On a square-root scale, so quiet passages still show.
        const double half = std::max(0.5, reach * std::sqrt(loudest / 255.0)) * std::min(1.0, shot.volume);
        // On the root scale a peak of 64 reaches half the height instead of a quarter. A volume
        // above 1 draws no taller than 1, which keeps the line inside the area.
        painter.drawLine(QPointF(x + 0.5, middle - half), QPointF(x + 0.5, middle + half));
    }
}

void TimelineView::paintTransitions(QPainter& painter, const Shot& shot, const QRectF& box, bool selected) const
{
    const QColor ink(255, 255, 255, 200);
    // For a cut at 10 s with half a second on each side, the band runs from 9.5 to 10.5 s, over
    // the end of the shot before. It is at least 2 pixels wide.
    if (shot.transitionIn) {
        // Over both sides of the cut: a light band with its two diagonals, as editors draw a dissolve.
        const QRectF band(QPointF(m_geometry.x(shot.start - shot.transitionIn->before), box.top() + box.height() / 2),
            QPointF(std::max(m_geometry.x(shot.start + shot.transitionIn->after), m_geometry.x(shot.start - shot.transitionIn->before) + 2),
                box.bottom()));
        painter.setPen(QPen(ink, 1));
        painter.setBrush(QColor(255, 255, 255, 70));
        painter.drawRect(band);
        painter.drawLine(band.topLeft(), band.bottomRight());
        painter.drawLine(band.bottomLeft(), band.topRight());
    }
    // A fade darkens the corner it ramps over, from nothing at the shot's edge to all of it.
    const auto ramp = [&](double edge, double inner) {
        // One shape serves both ends, since a fade out merely has its inner point to the left of
        // its edge.
        QPainterPath shade;
        shade.moveTo(edge, box.bottom());
        shade.lineTo(edge, box.top());
        shade.lineTo(inner, box.top());
        shade.closeSubpath();
        painter.fillPath(shade, QColor(0, 0, 0, 110));
        painter.setPen(QPen(ink, 1.5));
        painter.drawLine(QPointF(edge, box.bottom()), QPointF(inner, box.top()));
    };
    // With no fade these are the shot's own edges, and the handles then sit in its top corners.
    const double in = m_geometry.x(shot.start + shot.fadeIn.length);
    const double out = m_geometry.x(shot.start + shot.length - shot.fadeOut.length);
    if (shot.fadeIn.length > 0) ramp(box.left(), in);
    if (shot.fadeOut.length > 0) ramp(box.right(), out);
    // Handles are drawn for selected shots alone, though the hit test finds them on others too.
    if (!selected) return;
    painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
    painter.setBrush(themed(studioTheme.onSurface));
    const double radius = 4.5;
    for (const double x : { in, out })
        painter.drawEllipse(QPointF(std::clamp(x, box.left() + radius, box.right() - radius), box.top() + radius + 1), radius, radius);
}

Shot TimelineView::draggedEnds(const Shot& shot) const
{
    // A copy with one length changed, so the timeline's shot is untouched.
    Shot shown = shot;
    const std::int64_t end = shot.start + shot.length;
    if (m_drag->kind == Drag::Kind::fade) {
        // Held inside the shot: for a shot from 10 to 15 s, a tail handle at 13 s gives a fade out
        // of 2 s.
        const std::int64_t at = std::clamp(m_drag->time, shot.start, end);
        (m_drag->edge == ShotEdge::head ? shown.fadeIn : shown.fadeOut).length = m_drag->edge == ShotEdge::head ? at - shot.start : end - at;
    } else if (shown.transitionIn) {
        // The part before the cut is limited at zero here, the part after it also by the shot's
        // length.
        if (m_drag->edge == ShotEdge::head)
            shown.transitionIn->before = std::max<std::int64_t>(0, shot.start - m_drag->time);
        else
            shown.transitionIn->after = std::clamp<std::int64_t>(m_drag->time - shot.start, 0, shot.length);
    }
    return shown;
}

void TimelineView::paintTip(QPainter& painter, const Shot& shot) const
{
    const double fps = m_screen->timeline()->fps;
    auto code = [fps](std::int64_t time) { return QString::fromStdString(timecode(time, fps)); };
    // In and out are times in the source, the duration is time on the timeline, so at a speed
    // other than normal the duration is not their difference.
    const QString text = reelwick::tr(QStringLiteral("Вход")) + QLatin1Char(' ') + code(shot.source) + QStringLiteral("   ")
        + reelwick::tr(QStringLiteral("Выход")) + QLatin1Char(' ') + code(shot.source + shot.span) + QStringLiteral("   ")
        + reelwick::tr(QStringLiteral("Длительность")) + QLatin1Char(' ') + code(shot.length);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 16, metrics.height() + 10);
    // Centred on the point of the press, so the tip stays still while the pointer moves. The inner
    // maximum keeps the bounds in order when the text is wider than the view.
    const double x = std::clamp(m_drag->pressed.x() - size.width() / 2, 0.0, std::max(0.0, width() - size.width()));
    const QRectF box(QPointF(x, m_geometry.layout().ruler + 2), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 210));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(themed(studioTheme.onSurface));
    painter.drawText(box, Qt::AlignCenter, text);
}

// ---- the mouse

std::int64_t TimelineView::snapped(std::int64_t time, std::optional<ShotPlace> dragged) const
{
    const EditTimeline& timeline = *m_screen->timeline();
    const std::vector<std::int64_t> targets = snapTargets(timeline, dragged, m_screen->playhead());
    // A target within reach wins even where it is off the frame grid; without one the time goes to
    // the nearest frame.
    return nearestTarget(time, targets, m_geometry.span(snapPixels)).value_or(nearestFrameTime(timeline, time));
}

std::optional<Shot> TimelineView::dragResult() const
{
    // Reads m_drag and the timeline without testing them, so callers make sure of both and call
    // this for a trim or a move.
    const EditTimeline& timeline = *m_screen->timeline();
    const Shot* shot = shotAt(timeline, m_drag->place);
    if (!shot) return std::nullopt;
    if (m_drag->kind == Drag::Kind::trim) return trimmedEdge(timeline, m_drag->place, m_drag->edge, m_drag->time);
    // The start that dropStart answers with is used, not the one asked for, so the box shows where
    // the shot would really land.
    const std::optional<std::int64_t> start = dropStart(timeline, m_drag->place, m_drag->lane, m_drag->time);
    if (!start) return std::nullopt;
    Shot moved = *shot;
    moved.start = *start;
    return moved;
}

void TimelineView::mousePressEvent(QMouseEvent* event)
{
    // Comes before the tests, so a click gives the view the keyboard even when there is nothing to
    // drag.
    forceActiveFocus(Qt::MouseFocusReason);
    if (!m_screen || !m_screen->timeline() || m_screen->busy()) return;
    const QPointF at = event->position();
    const EditTimeline& timeline = *m_screen->timeline();
    if (at.y() < m_geometry.layout().ruler && at.x() >= m_geometry.layout().header) {
        // Marked as started at once: scrubbing has no threshold, and the playhead jumps to the
        // pointer on the press itself.
        m_drag = Drag { Drag::Kind::scrub, {}, ShotEdge::head, at, 0, true, 0, 0 };
        m_screen->setPlayhead(nearestFrameTime(timeline, m_geometry.time(at.x())));
        return;
    }
    const std::optional<TimelineHit> hit = m_geometry.hit(timeline, at.x(), at.y());
    if (!hit) return;
    // With Shift a press changes the selection and starts no drag.
    if (event->modifiers() & Qt::ShiftModifier) {
        m_screen->toggleSelected(int(hit->place.lane), int(hit->place.index));
        return;
    }
    // Pressing a shot that is already selected leaves the selection as it is, so starting a drag
    // does not undo it.
    if (!m_screen->isSelected(hit->place)) m_screen->select(int(hit->place.lane), int(hit->place.index));
    const Shot& shot = *shotAt(timeline, hit->place);
    Drag drag;
    drag.place = hit->place;
    drag.pressed = at;
    // A move is measured from here, so the shot keeps its distance to the pointer instead of
    // jumping to it.
    drag.pressedTime = m_geometry.time(at.x());
    drag.lane = hit->place.lane;
    if (hit->part == ShotPart::body) {
        drag.kind = Drag::Kind::move;
        // Here and in the branches below, the drag's time begins at the present position of what
        // was taken, so nothing shifts before the first move.
        drag.time = shot.start;
    } else if (hit->part == ShotPart::fadeIn || hit->part == ShotPart::fadeOut) {
        drag.kind = Drag::Kind::fade;
        drag.edge = hit->part == ShotPart::fadeIn ? ShotEdge::head : ShotEdge::tail;
        drag.time = drag.edge == ShotEdge::head ? shot.start + shot.fadeIn.length : shot.start + shot.length - shot.fadeOut.length;
    } else if (hit->part == ShotPart::transitionStart || hit->part == ShotPart::transitionEnd) {
        drag.kind = Drag::Kind::transition;
        drag.edge = hit->part == ShotPart::transitionStart ? ShotEdge::head : ShotEdge::tail;
        drag.time = drag.edge == ShotEdge::head ? shot.start - shot.transitionIn->before : shot.start + shot.transitionIn->after;
    } else {
        drag.kind = Drag::Kind::trim;
        drag.edge = hit->part == ShotPart::head ? ShotEdge::head : ShotEdge::tail;
        drag.time = drag.edge == ShotEdge::head ? shot.start : shot.start + shot.length;
    }
    // Not started yet: until the pointer has travelled far enough this is just a click that
    // selects.
    m_drag = drag;
}

void TimelineView::dragTo(QPointF point)
{
    const EditTimeline& timeline = *m_screen->timeline();
    // Can be null after a change to the timeline during the drag; a move then does nothing.
    const Shot* shot = shotAt(timeline, m_drag->place);
    switch (m_drag->kind) {
    case Drag::Kind::scrub:
        m_screen->setPlayhead(nearestFrameTime(timeline, m_geometry.time(point.x())));
        return;
    case Drag::Kind::trim:
        m_drag->time = snapped(m_geometry.time(point.x()), m_drag->place);
        break;
    case Drag::Kind::fade:
    case Drag::Kind::transition:
        // Fades and dissolves keep to whole frames and are not pulled to other edges.
        m_drag->time = nearestFrameTime(timeline, m_geometry.time(point.x()));
        break;
    case Drag::Kind::move: {
        if (!shot) return;
        // A shot starting at 5 s, pressed at 6 s, with the pointer now at 8 s, would start at 7 s.
        const std::int64_t start = shot->start + m_geometry.time(point.x()) - m_drag->pressedTime;
        // Whichever edge of the shot comes nearer to something to snap to, else whole frames.
        const std::vector<std::int64_t> targets = snapTargets(timeline, m_drag->place, m_screen->playhead());
        const std::int64_t tolerance = m_geometry.span(snapPixels);
        const std::optional<std::int64_t> head = nearestTarget(start, targets, tolerance);
        const std::optional<std::int64_t> tail = nearestTarget(start + shot->length, targets, tolerance);
        // For a shot of 2 s held at 7 s with targets at 7.05 and 9.02, the tail is nearer, so the
        // start becomes 7.02. A tie goes to the head.
        if (head && (!tail || std::llabs(*head - start) <= std::llabs(*tail - start - shot->length))) m_drag->time = *head;
        else if (tail) m_drag->time = *tail - shot->length;
        else m_drag->time = nearestFrameTime(timeline, start);
        // Applied after snapping, since aligning the tail to an early target can put the start
        // before zero.
        m_drag->time = std::max<std::int64_t>(0, m_drag->time);
        // Over another lane of its kind, the shot goes there.
        const std::optional<std::size_t> over = m_geometry.laneAt(timeline, point.y());
        // Outside the lanes, or over a lane of the other kind, the shot goes back to its own lane.
        m_drag->lane = over && timeline.lanes[*over].audio == timeline.lanes[m_drag->place.lane].audio ? *over
                                                                                                         : m_drag->place.lane;
        break;
    }
    }
    update();
}

void TimelineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag || !m_screen || !m_screen->timeline()) return;
    if (!m_drag->started) {
        // A few pixels of slack keep an unsteady click from moving or trimming the shot.
        if (QLineF(m_drag->pressed, event->position()).length() < dragStartPixels) return;
        m_drag->started = true;
    }
    dragTo(event->position());
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drag || !m_screen || !m_screen->timeline()) {
        m_drag.reset();
        return;
    }
    // Copied and cleared before the screen is told, because its edit can signal back into this
    // view, and by then the place may name another shot.
    const Drag drag = *m_drag;
    m_drag.reset();
    update();
    // A click without travel ends here; the selection was already made on the press.
    if (!drag.started) return;
    const int lane = int(drag.place.lane);
    const int index = int(drag.place.index);
    // Trims, moves and dissolves pass a time on the timeline, while a fade is turned into a length
    // measured inward from its edge. A scrub needs nothing more, as the playhead has followed all
    // along.
    if (drag.kind == Drag::Kind::trim) m_screen->trimEdge(lane, index, drag.edge == ShotEdge::tail, drag.time);
    else if (drag.kind == Drag::Kind::move) m_screen->moveShot(lane, index, int(drag.lane), drag.time);
    else if (drag.kind == Drag::Kind::transition) m_screen->moveTransitionEdge(lane, index, drag.edge == ShotEdge::tail, drag.time);
    else if (drag.kind == Drag::Kind::fade)
        if (const Shot* shot = shotAt(*m_screen->timeline(), drag.place))
            m_screen->setFade(lane, index, drag.edge == ShotEdge::tail,
                drag.edge == ShotEdge::head ? drag.time - shot->start : shot->start + shot->length - drag.time);
    event->accept();
}

void TimelineView::hoverMoveEvent(QHoverEvent* event)
{
    if (!m_screen || !m_screen->timeline()) return;
    const std::optional<TimelineHit> hit = m_geometry.hit(*m_screen->timeline(), event->position().x(), event->position().y());
    // The sideways cursor marks whatever a press would resize; a body, like empty space, keeps the
    // arrow.
    setCursor(hit && hit->part != ShotPart::body ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void TimelineView::wheelEvent(QWheelEvent* event)
{
    if (!m_screen || !m_screen->timeline()) return;
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // An exponent makes equal turns undo each other. A usual wheel notch of 120 zooms by about
        // 1.2.
        zoomBy(std::pow(1.0015, delta.y()), event->position().x());
    } else {
        m_fitting = false;
        // Sideways movement takes precedence over up and down. The sign is turned so that rolling
        // down goes to later times, 60 pixels for a delta of 120.
        const int steps = delta.x() != 0 ? -delta.x() : -delta.y();
        m_geometry.scrollBy(double(steps) / 2, duration());
        viewMoved();
    }
    event->accept();
}

// ---- the keyboard

void TimelineView::keyPressEvent(QKeyEvent* event)
{
    // A key that is not used stays unaccepted, so the items around this one can still have it.
    event->setAccepted(takeKey(event->key(), int(event->modifiers())));
}

bool TimelineView::takeKey(int key, int modifiers)
{
    if (!m_screen || !m_screen->timeline() || !isEnabled()) return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Combinations with these modifiers are left to others. Shift passes, as it is needed to type
    // a plus on many keyboards and is handed on when removing shots.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (key) {
    case Qt::Key_Left:
        m_screen->stepPlayhead(-1);
        break;
    case Qt::Key_Right:
        m_screen->stepPlayhead(1);
        break;
    case Qt::Key_Home:
        m_screen->setPlayhead(0);
        break;
    case Qt::Key_End:
        m_screen->playheadToEnd();
        break;
    case Qt::Key_Up:
        m_screen->selectNeighbourLane(-1);
        break;
    case Qt::Key_Down:
        m_screen->selectNeighbourLane(1);
        break;
    case Qt::Key_S:
        m_screen->split();
        break;
    case Qt::Key_M:
        m_screen->toggleMute();
        break;
    case Qt::Key_D:
        m_screen->toggleDissolve();
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_screen->removeSelected(shift);
        break;
    case Qt::Key_Plus:
    // On many keyboards plus shares its key with the equals sign, so zooming in works without
    // Shift.
    case Qt::Key_Equal:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    default:
        return false;
    }
    return true;
}

void TimelineView::dropFiles(const QList<QUrl>& urls, double x, double y)
{
    if (!m_screen || !m_screen->timeline()) return;
    const std::optional<std::size_t> lane = m_geometry.laneAt(*m_screen->timeline(), y);
    // A lane of -1 tells the screen that the drop was not over any lane. Over the header the time
    // can come out before zero, so it is limited.
    m_screen->dropMedia(urls, lane ? int(*lane) : -1, std::max<std::int64_t>(0, m_geometry.time(x)));
}

} // namespace reelwick
