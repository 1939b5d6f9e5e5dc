// Document intake: project files given to the program are queued until the studio takes them over
// the "studio/documents" channel: a ".reelwick" package as a copy in the temporary folder, any other
// project file (an exchange ZIP, FCP7 XML, a CapCut draft, OpenTimelineIO, an EDL, Shotcut or
// Kdenlive) by its own path, as its media may lie beside it.
#pragma once

#include "platform/messenger.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace reelwick::host {

class ProjectDocuments : public QObject {
    Q_OBJECT
public:
    explicit ProjectDocuments(QObject* parent = nullptr);

    // Creates the channel and installs the "take" handler.
    void registerChannel(Messenger& messenger);

    // Takes the project files among `paths` (see isProjectDocument); others are ignored.
    void open(const QStringList& paths);

    // Copies of packages as texts, files opened in place as maps {"document": path}.
    const Value::List& queue() const { return m_queue; }

    // A file of a type the studio opens, by its extension (in any case).
    static bool isProjectDocument(const QString& path);

private:
    void receive(const QString& path);

    void queued(Value entry);

    Value::List m_queue;
    std::optional<MethodChannel> m_channel;
};

} // namespace reelwick::host
