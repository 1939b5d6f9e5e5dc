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
        QStringList taken;
        taken.swap(m_queue);
        respond.success(Value::texts(taken));
    });
}

bool ProjectDocuments::isProjectDocument(const QString& path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("reelwick");
}

void ProjectDocuments::open(const QStringList& paths)
{
    for (const QString& path : paths)
        if (isProjectDocument(path)) receive(path);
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
    if (owner) append(copied ? destination : QString());
}
} // namespace

void ProjectDocuments::receive(const QString& path)
{
    copyAndQueue(this, QFileInfo(path).absoluteFilePath(), [this](QString queuedPath) {
        m_queue.append(queuedPath);
        if (m_channel) m_channel->notify(QStringLiteral("available"));
    });
}

} // namespace reelwick::host
