// The trim panel: moves the start and the end of one cut frame by frame while the editor shows the
// frame at the edge being moved. It only proposes bounds; the editor turns them into a new edit.
#pragma once

#include "screens/movie_editor/cut_strip.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace reelwick {

class TrimPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the movie editor")
    Q_PROPERTY(qint64 a READ a NOTIFY changed)
    Q_PROPERTY(qint64 b READ b NOTIFY changed)
    Q_PROPERTY(bool startActive READ startActive NOTIFY changed)
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    Q_PROPERTY(QString playedText READ playedText NOTIFY changed)
    Q_PROPERTY(QString startStepUp READ startStepUp NOTIFY changed)
    Q_PROPERTY(QString startStepDown READ startStepDown NOTIFY changed)
    Q_PROPERTY(QString endStepUp READ endStepUp NOTIFY changed)
    Q_PROPERTY(QString endStepDown READ endStepDown NOTIFY changed)
    // Ten pictures for the strip: image addresses, empty for a dark filler.
    Q_PROPERTY(QStringList slotPictures READ slotPictures NOTIFY picturesChanged)

public:
    struct Callbacks {
        std::function<void(std::int64_t sourceTime)> preview;
        std::function<void()> cancel;
        std::function<void(std::int64_t a, std::int64_t b)> done;
    };

    // `thumbnails` are the whole source's pictures (image addresses, empty for none).
    TrimPanel(CutRef cut, std::int64_t duration, double fps, QStringList thumbnails, Callbacks callbacks,
        QObject* parent = nullptr);

    qint64 a() const { return m_a; }
    qint64 b() const { return m_b; }
    bool startActive() const { return m_startActive; }
    const TrimRange& range() const { return m_range; }
    QString startText() const;
    QString endText() const;
    QString playedText() const;
    QString startStepUp() const { return clockOf(step(true, 1)); }
    QString startStepDown() const { return clockOf(step(true, -1)); }
    QString endStepUp() const { return clockOf(step(false, 1)); }
    QString endStepDown() const { return clockOf(step(false, -1)); }
    QStringList slotPictures() const;

    // The ten pictures of the cut's range from the host; another count is ignored.
    void setEdgeThumbnails(QStringList pictures);

    Q_INVOKABLE void edge(bool start, qint64 value);
    Q_INVOKABLE void nudge(int frames);
    // A frame step of an edge, as the accessibility actions and the frame buttons take it.
    Q_INVOKABLE void stepEdge(bool start, int frames);
    std::int64_t step(bool start, int frames) const;

    // Strip geometry for an available width.
    Q_INVOKABLE double px(qint64 time, double width) const;
    // The touch area of a handle: {x, width, gripX} within the strip.
    Q_INVOKABLE QVariantMap handleArea(bool start, double width) const;
    // Drag of a handle: begin at pointer x, then move to x.
    Q_INVOKABLE void beginDrag(bool start, double x);
    Q_INVOKABLE void dragTo(bool start, double x, double width);

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void done();

signals:
    void changed();
    void picturesChanged();

private:
    static QString clockOf(std::int64_t milliseconds);

    CutRef m_cut;
    std::int64_t m_duration;
    TrimRange m_range;
    QStringList m_thumbnails;
    QStringList m_edgeThumbnails;
    Callbacks m_callbacks;
    std::int64_t m_a;
    std::int64_t m_b;
    bool m_startActive = true;
    double m_dragX = 0;
    std::int64_t m_dragValue = 0;
};

} // namespace reelwick
