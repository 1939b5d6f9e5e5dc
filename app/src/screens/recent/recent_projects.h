// The list of projects in the library under the home screen's header, newest first. It reloads
// whenever the library reports a completed save and whenever the user comes back from a project it
// opened; the newest load wins.
#pragma once

#include "interchange/recent.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class Navigator;

// The date in the medium form of an interface language: abbreviated weekday, month and day.
QString mediumDate(const QDateTime& when, const QString& language);

class RecentProjects : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The recent projects belong to the home screen")
    Q_PROPERTY(State state READ state NOTIFY changed)
    // Maps with "id", "title", "subtitle" and "thumbnail" (an image address, empty without one).
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)

public:
    enum class State { Loading, Failed, Ready };
    Q_ENUM(State)

    // `library` gives the library on first use and may throw; a failure shows as a failed list.
    using LibrarySource = std::function<RecentLibrary()>;

    RecentProjects(LibrarySource library, Navigator& navigator, QObject* parent = nullptr);

    State state() const { return m_state; }
    QVariantList entries() const;
    const std::vector<RecentEntry>& projects() const { return m_projects; }

    // Starts the first load; later calls do nothing. The view calls it when it is first shown.
    Q_INVOKABLE void attach();
    // Opens the project screen on an entry and reloads when the user comes back.
    Q_INVOKABLE void open(int index);

    // The library, made on first use; throws what the source throws.
    RecentLibrary& library();
    QCoro::Task<> _reload();

signals:
    void changed();

private:
    QCoro::Task<> openEntry(QString id);

    LibrarySource m_source;
    std::optional<RecentLibrary> m_library;
    Navigator& m_navigator;
    std::vector<RecentEntry> m_projects;
    State m_state = State::Loading;
    bool m_attached = false;
    int m_generation = 0;
};

} // namespace reelwick
