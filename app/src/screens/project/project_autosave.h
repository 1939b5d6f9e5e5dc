// The project screen's place in the project library: a save shortly after the last of a run of
// edits, saves one after another (each stores the timeline as it is when its turn comes), and the
// waits that quitting and closing need. A screen with a ready-made timeline has no library and saves
// nothing.
#pragma once

#include "interchange/recent.h"
#include "model/timeline.h"
#include "platform/serial_queue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

namespace reelwick {

class ProjectAutosave : public QObject {
    Q_OBJECT
public:
    // What a save stores, asked when its turn comes: the timeline (null: none yet), and the media
    // an undo, a redo or the assistant can still bring back, whose stored copies stay.
    struct Source {
        std::function<const EditTimeline*()> timeline;
        std::function<std::vector<MediumRef>()> reachable;
    };

    // Marks a project being opened or made: it ends with the project's first save, which `settle`
    // waits for.
    class Opening {
    public:
        explicit Opening(ProjectAutosave* autosave);
        ~Opening();
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;

    private:
        QPointer<ProjectAutosave> m_autosave;
    };

    ProjectAutosave(std::optional<RecentLibrary> library, QString id, Source source, QObject* parent = nullptr);

    bool enabled() const { return m_library.has_value(); }
    // Throws FormatError(invalidTimelineMessage) without a library.
    RecentLibrary& library();
    const QString& id() const { return m_id; }
    // The project's id in the library: the place the next save goes to.
    void setId(QString id) { m_id = std::move(id); }

    // Saves shortly, once no edit has followed for a moment.
    void schedule();
    // Drops a save that waits for its moment.
    void cancelScheduled() { m_timer.stop(); }
    // Appends a save of the timeline now; finishes with it (and carries its failure). Nothing is
    // saved without a library, a timeline, or while a medium's file is not known.
    QCoro::Task<> remember();
    // Saves a waiting edit now and finishes when every save asked for so far has ended.
    QCoro::Task<> settle();
    // Whether a project is being opened, an edit waits for its save or a save runs.
    bool pending() const { return m_opening > 0 || m_timer.isActive() || !m_chain.idle(); }

signals:
    // A save made after its moment failed, with the line to show.
    void failed(QString message);

private:
    std::optional<RecentLibrary> m_library;
    QString m_id;
    Source m_source;
    QTimer m_timer;
    SerialQueue m_chain;
    int m_opening = 0;
};

} // namespace reelwick
