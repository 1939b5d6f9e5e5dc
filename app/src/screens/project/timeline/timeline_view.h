// The project screen's timeline: a ruler in timecode, the lanes with every shot as a box at its
// start and length, gaps, the playhead, and the edits made on it with the mouse and the keyboard
// (select, trim an edge, move, split, remove, mute, dissolves and fades, zoom and scroll). One painted item draws only
// what is in view; assistive technology meets the shots in view as items of their own, which the
// page lays over the boxes from `shotItems`.
#pragma once

#include "screens/project/timeline/timeline_geometry.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace reelwick {

class ProjectFileScreen;

class TimelineView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(reelwick::ProjectFileScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)
    // The shots in view at least a few pixels wide: maps of "lane", "index", "x", "y", "width",
    // "height", "name" and "selected".
    Q_PROPERTY(QVariantList shotItems READ shotItems NOTIFY itemsChanged)
    // The lane headers from the top: maps of "lane", "y", "height" and "name".
    Q_PROPERTY(QVariantList laneItems READ laneItems NOTIFY itemsChanged)
    // The scroll bar: where the view starts and how much it shows, as shares of the whole.
    Q_PROPERTY(double scrollPosition READ scrollPosition NOTIFY viewChanged)
    Q_PROPERTY(double scrollSize READ scrollSize NOTIFY viewChanged)
    Q_PROPERTY(double pixelsPerSecond READ pixelsPerSecond NOTIFY viewChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY itemsChanged)

public:
    explicit TimelineView(QQuickItem* parent = nullptr);

    ProjectFileScreen* screen() const { return m_screen; }
    void setScreen(ProjectFileScreen* screen);
    QVariantList shotItems() const { return m_shotItems; }
    QVariantList laneItems() const { return m_laneItems; }
    // The items follow what the view shows (they are made anew once it rests).
    bool itemsCurrent() const { return !m_itemsTimer.isActive(); }
    double scrollPosition() const;
    double scrollSize() const;
    double pixelsPerSecond() const { return m_geometry.pixelsPerSecond(); }
    double contentHeight() const;
    const TimelineGeometry& geometry() const { return m_geometry; }

    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void fit();
    Q_INVOKABLE void setScrollPosition(double share);
    // The editing keys (playhead, lanes, split, mute, delete, zoom), wherever the keyboard is on the
    // page: true when the key was one of them.
    Q_INVOKABLE bool takeKey(int key, int modifiers);
    // Files dropped at (x, y): added where they land, on the lane under them when it is of their kind.
    Q_INVOKABLE void dropFiles(const QList<QUrl>& urls, double x, double y);
    // The x of a time, for the page and for tests.
    Q_INVOKABLE double xOf(qint64 time) const { return m_geometry.x(time); }

    void paint(QPainter* painter) override;

signals:
    void screenChanged();
    void itemsChanged();
    void viewChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Drag {
        // A fade's handle (`edge`: in or out) or a dissolve's edge (`edge`: before or after its cut).
        enum class Kind { scrub, trim, move, fade, transition } kind = Kind::scrub;
        ShotPlace place;
        ShotEdge edge = ShotEdge::head;
        QPointF pressed;
        std::int64_t pressedTime = 0;
        bool started = false; // a move starts once the pointer has gone a few pixels
        std::int64_t time = 0; // where the edge or the shot's start is now
        std::size_t lane = 0; // where a moved shot is over
    };

    void timelineChanged();
    void viewMoved();
    void refreshItems();
    void zoomBy(double factor, double x);
    std::int64_t duration() const;
    std::int64_t snapped(std::int64_t time, std::optional<ShotPlace> dragged) const;
    void dragTo(QPointF point);
    // The shot as the drag would leave it (for the preview and the tip); nothing for a refused drop.
    std::optional<Shot> dragResult() const;
    void paintRuler(QPainter& painter) const;
    void paintLanes(QPainter& painter) const;
    void paintTip(QPainter& painter, const Shot& shot) const;
    // The pictures of a video shot's own span across its box, and the waveform of its sound.
    void paintPictures(QPainter& painter, const Shot& shot, const QRectF& box) const;
    void paintWaveform(QPainter& painter, const Shot& shot, const QRectF& area) const;
    // A dissolve into the shot as a band across its cut; its fades as ramps from its top corners,
    // with their handles where the shot is selected.
    void paintTransitions(QPainter& painter, const Shot& shot, const QRectF& box, bool selected) const;
    // The shot with the fade or dissolve being dragged where the pointer has it.
    Shot draggedEnds(const Shot& shot) const;

    QPointer<ProjectFileScreen> m_screen;
    TimelineGeometry m_geometry;
    // The view shows the whole cut until the user zooms or scrolls: it fits again as it is resized.
    bool m_fitting = true;
    bool m_fitted = false;
    std::optional<Drag> m_drag;
    QVariantList m_shotItems;
    QVariantList m_laneItems;
    // The items for assistive technology follow the view once it rests, not on every frame.
    QTimer m_itemsTimer;
};

} // namespace reelwick
