// The host's media channels: "studio/movie-editor" (frame rate, preview strips, graded export) and
// "studio/export" (staging folders). Short work runs on the thread pool; an export's ffmpeg runs as
// a process watched from the main thread, so no pool thread waits for it, and it is stopped (its
// partial file removed) when the host goes away. Every call is answered once.
#pragma once

#include "platform/messenger.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <optional>
#include <vector>

namespace reelwick::host {

class ProjectDocuments;

class MovieEditor : public QObject {
    Q_OBJECT
public:
    explicit MovieEditor(QObject* parent = nullptr);
    ~MovieEditor() override;

    // Registers the document intake first, then the two media channels.
    void registerChannels(Messenger& messenger, ProjectDocuments& documents);

    // Exports whose ffmpeg is still running.
    int runningExports() const;

private:
    void handleMovieEditor(const MethodCall& call, const Responder& respond);
    void startExport(const QStringList& arguments, const QString& target, const Responder& respond);

    struct Running {
        QPointer<QProcess> process;
        QString target;
    };
    std::vector<Running> m_running;

    std::optional<MethodChannel> m_movieEditor;
    std::optional<MethodChannel> m_export;
};

} // namespace reelwick::host
