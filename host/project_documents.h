// Document intake: ".reelwick" files given to the program are copied into the temporary folder and
// queued until the studio takes them over the "studio/documents" channel.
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

    // Takes the files whose extension is "reelwick" (in any case); others are ignored.
    void open(const QStringList& paths);

    const QStringList& queue() const { return m_queue; }

    static bool isProjectDocument(const QString& path);

private:
    void receive(const QString& path);

    QStringList m_queue;
    std::optional<MethodChannel> m_channel;
};

} // namespace reelwick::host
