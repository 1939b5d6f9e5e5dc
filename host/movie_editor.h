// The host's media channels: "studio/movie-editor" (frame rate, preview strips, graded export) and
// "studio/export" (staging folders). Short work runs on the thread pool; an export's ffmpeg runs as
// a process watched from the main thread, so no pool thread waits for it, and it is stopped (its
// partial file removed) when the host goes away. Every call is answered once.
#pragma once

#include "graded_export.h"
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
    // Runs the export's commands in order; answers once, when the last ends or one fails.
    void startExport(const ExportSteps& steps, const QString& target, const Responder& respond);
    void runStep(std::uint64_t id, std::size_t step);

    struct Running {
        QPointer<QProcess> process;
        QString target;
        ExportSteps steps;
        Responder respond;
        std::uint64_t id = 0;
    };
    std::vector<Running> m_running;
    std::uint64_t m_nextExport = 1;

    std::optional<MethodChannel> m_movieEditor;
    std::optional<MethodChannel> m_export;
};

} // namespace reelwick::host
