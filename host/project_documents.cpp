/*
 * Gathers the project files given to the program in one queue, which the studio empties with the
 * channel's "take" call. Packages are first copied on a worker while other files enter at once by
 * path, so a file opened after a package can be queued before it. Each new entry sends
 * "available"; entries that come before registration simply wait.
 */
#include "project_documents.h"

#include "platform/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace reelwick::host {

ProjectDocuments::ProjectDocuments(QObject* parent)
    : QObject(parent)
{
}

void ProjectDocuments::registerChannel(Messenger& messenger)
{
    m_channel.emplace(messenger, channels::documents, Side::Host);
    m_channel->setHandler([this](const MethodCall& call, const Responder& respond) {
        if (call.method != QLatin1String("take")) {
            respond.notImplemented();
            return;
        }
        Value::List taken;
        // The swap empties the queue, so an entry is handed out once; with nothing waiting the
        // reply is an empty list.
        taken.swap(m_queue);
        respond.success(Value(std::move(taken)));
    });
}

bool ProjectDocuments::isProjectDocument(const QString& path)
{
    static const QStringList types { "reelwick", "zip", "xml", "json", "otio", "otioz", "edl", "mlt", "kdenlive" };
    return types.contains(QFileInfo(path).suffix().toLower());
}

void ProjectDocuments::open(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (!isProjectDocument(path)) continue;
        if (QFileInfo(path).suffix().toLower() == QLatin1String("reelwick"))
            receive(path);
        else
            queued(Value(Value::Map { { QStringLiteral("document"), Value(QFileInfo(path).absoluteFilePath()) } }));
    }
}

void ProjectDocuments::queued(Value entry)
{
    m_queue.push_back(std::move(entry));
    if (m_channel) m_channel->notify(QStringLiteral("available"));
}

namespace {
QCoro::Task<> copyAndQueue(
    QPointer<ProjectDocuments> owner, QString source, std::function<void(QString)> append)
{
    QString destination
        = QDir(QDir::tempPath())
              .filePath(QStringLiteral("inbox-%1.reelwick")
                            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    auto copy = [source, destination] { return QFile::copy(source, destination); };
    bool copied = co_await onWorker(std::move(copy));
    // The owner may be gone after the wait, and append holds a bare pointer to it, so this check
    // must come first. A failed copy still queues an entry, an empty text.
    if (owner) append(copied ? destination : QString());
}
} // namespace

void ProjectDocuments::receive(const QString& path)
{
    copyAndQueue(this, QFileInfo(path).absoluteFilePath(), [this](QString queuedPath) { queued(Value(queuedPath)); });
}

} // namespace reelwick::host
