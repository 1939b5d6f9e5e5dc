#include "single_instance.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace reelwick::host {

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

QString SingleInstance::defaultName()
{
    return QStringLiteral("reelwick-studio-%1").arg(::getuid());
}

bool SingleInstance::handOver(const QStringList& files) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(500)) return false;
    QStringList absolute;
    for (const QString& file : files)
        absolute << QFileInfo(file).absoluteFilePath();
    socket.write(absolute.join('\n').toUtf8() + '\0');
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return true;
}

bool SingleInstance::listen(std::function<void(const QStringList&)> receive)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left by a studio that crashed: nobody answered handOver, so it is stale.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this, receive] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto deliver = [socket, buffer, receive] {
                *buffer += socket->readAll();
                if (!buffer->endsWith('\0')) return;
                buffer->chop(1);
                QStringList files = QString::fromUtf8(*buffer).split('\n', Qt::SkipEmptyParts);
                buffer->clear();
                receive(files);
            };
            connect(socket, &QLocalSocket::readyRead, socket, deliver);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            deliver();
        }
    });
    return true;
}

} // namespace reelwick::host
