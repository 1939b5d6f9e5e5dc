/*
 * Passes file paths from a newly started process to one already running, over a local socket that
 * both find by the same name. handOver() must be tried before listen(), because listen() removes a
 * socket that stands in its way. A message is UTF-8 paths joined by newlines and ended by a zero
 * byte. Both ends compare the peer's user id with their own before a path is sent or read.
 */
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reelwick::host {

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

namespace {
// True when the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    struct ucred peer { };
    socklen_t length = sizeof peer;
    const int descriptor = int(socket.socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == ::getuid();
}
} // namespace

bool SingleInstance::isPrivateFolder(const QString& folder)
{
    struct stat status { };
    // lstat does not follow links, so a link to a private folder is refused.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0) return false;
    // 077 covers the group and other bits: 0700 passes, while 0750 leaves 050 and fails.
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

QString SingleInstance::defaultName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime)) return QDir(runtime).filePath("reelwick-studio");
    const QString own = QDir::temp().filePath(QStringLiteral("reelwick-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    // mkdir's result is ignored, since the folder may exist from an earlier start or belong to
    // somebody else; this check decides.
    if (!isPrivateFolder(own)) return {};
    return QDir(own).filePath(QStringLiteral("instance"));
}

bool SingleInstance::handOver(const QStringList& files) const
{
    if (m_name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(500)) return false;
    // Paths go only to a studio of this user, never to whoever else listens there.
    if (!peerIsThisUser(socket)) return false;
    QStringList absolute;
    for (const QString& file : files)
        absolute << QFileInfo(file).absoluteFilePath();
    // An empty list sends the zero byte alone, which the receiver turns back into an empty list.
    socket.write(absolute.join('\n').toUtf8() + '\0');
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return true;
}

bool SingleInstance::listen(std::function<void(const QStringList&)> receive)
{
    if (m_name.isEmpty()) return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left by a studio that crashed: nobody answered handOver, so it is stale.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this, receive] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            if (!peerIsThisUser(*socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // A message may come in pieces, so the calls of deliver for this socket share one
            // buffer: "/a\n/b" waits in it until the zero byte comes and then yields two paths.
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
            // Bytes that came before readyRead was connected might raise no further signal, so
            // they are read now.
            deliver();
        }
    });
    return true;
}

} // namespace reelwick::host
