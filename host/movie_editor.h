// The host's media channels: "studio/movie-editor" (frame rate, preview strips, graded export) and
// "studio/export" (staging folders). Work runs on the thread pool; every call is answered once, on
// the main thread.
#pragma once

#include "platform/messenger.h"

#include <QObject>
#include <optional>

namespace reelwick::host {

class ProjectDocuments;

class MovieEditor : public QObject {
    Q_OBJECT
public:
    explicit MovieEditor(QObject* parent = nullptr);
    ~MovieEditor() override;

    // Registers the document intake first, then the two media channels.
    void registerChannels(Messenger& messenger, ProjectDocuments& documents);

private:
    void handleMovieEditor(const MethodCall& call, const Responder& respond);

    std::optional<MethodChannel> m_movieEditor;
    std::optional<MethodChannel> m_export;
};

} // namespace reelwick::host
