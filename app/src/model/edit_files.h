// Rendering a movie edit through the host, and the folder where the home screen keeps the last
// applied edit of a local video with its rendered preview.
#pragma once

#include "model/movie_edit.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class Messenger;

// Asks the host to write the edited, graded video; the host's failure passes on as PlatformError.
QCoro::Task<> renderEdit(Messenger& messenger, MovieEditRef edit, QString source, QString target);

struct StoredEdit {
    MovieEditRef edit;
    std::optional<QString> preview;
};

class EditFiles {
public:
    explicit EditFiles(QString folder)
        : m_folder(std::move(folder))
    {
    }

    // The folder of one version of a local video: "edits/" + SHA-256 of ["local", path, version].
    static EditFiles forVersion(const QString& path, std::int64_t version);

    const QString& folder() const { return m_folder; }
    QString manifest() const;

    // Nothing when no usable edit is stored.
    std::optional<StoredEdit> read() const;
    // Stores the edit and renders its preview (none for an untouched edit); returns the preview.
    QCoro::Task<std::optional<QString>> apply(Messenger& messenger, MovieEditRef edit, QString source) const;

private:
    QString m_folder;
};

} // namespace reelwick
