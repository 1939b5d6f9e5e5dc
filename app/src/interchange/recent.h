// The project library: one folder per project below the editor support folder, holding the native
// manifest, private copies of all media and a thumbnail. Saves never copy or hash a stored medium
// again, the manifest on disk is always a complete one, and the folder holds one copy per medium of
// the latest manifest, and of the media an open project's undo or redo can still bring back.
#pragma once

#include "model/timeline.h"

#include "interchange/native_project.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <vector>

namespace reelwick {

class FFmpegRunner;

struct RecentEntry {
    QDateTime changed; // modification time of the manifest
    int clips = 0;
    QString id;
    std::optional<QString> thumbnail;
    QString title;
};

// A process-wide counter raised by every completed save; the recent projects list reloads on it.
class LibraryChanges : public QObject {
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY changed)
public:
    static LibraryChanges& instance();
    int value() const { return m_value; }
    void raise();

signals:
    void changed();

private:
    int m_value = 0;
};

class RecentLibrary {
public:
    RecentLibrary(QString projectsFolder, FFmpegRunner& runner);

    // The library in the editor support folder.
    static RecentLibrary current(FFmpegRunner& runner);
    static LibraryChanges& changes() { return LibraryChanges::instance(); }

    const QString& projectsFolder() const { return m_projects; }

    // The folder of a project; throws FormatError (empty message) for an id that is not 32
    // lowercase hexadecimal characters, before touching any file.
    QString folder(const QString& id) const;

    // Stores the timeline; its media that were not stored yet are copied, and from then on point at
    // their copies (a medium whose copy is still in "Media", brought back by an undo, is named again
    // without a new copy). Once the manifest is in place, files of "Media" it names neither there nor
    // in `kept` (the stored files an undo or redo can bring back) are removed.
    QCoro::Task<> save(QString id, const EditTimeline& timeline, std::set<std::string> kept = {});
    // Reads a stored project. Copies its manifest does not name (kept for an undo by a session that
    // ended without its closing save) are of no use to anyone now and are removed.
    QCoro::Task<EditTimeline> open(QString id);
    QCoro::Task<std::vector<RecentEntry>> list();
    // Makes "thumbnail.jpg" from the first video shot; never fails.
    QCoro::Task<> _thumbnail(QString folder, std::shared_ptr<const EditTimeline> timeline);

private:
    QString m_projects;
    FFmpegRunner* m_runner;
    // Sizes and hashes of the copies saves have named, by file: a copy that an undo names again is
    // not read again. Shared by the copies of this library that a screen's saves take.
    std::shared_ptr<std::map<std::string, StoredFile>> m_known;
};

} // namespace reelwick
