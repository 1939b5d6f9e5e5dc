#include "platform/file_panels.h"

#include "platform/suspend.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace reelwick {

namespace {
QString videosFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return folder;
}
} // namespace

QCoro::Task<std::optional<QString>> FilePanels::save(QString suggestedName, QString label, QString extension)
{
    std::optional<QString> result;
    const int request = m_next++;
    Suspend awaiter { [&](std::coroutine_handle<> waiting) {
        m_pending.insert(request, Pending { waiting, &result });
        emit saveRequested(
            request, QUrl::fromLocalFile(QDir(videosFolder()).filePath(suggestedName)), label, extension);
    } };
    co_await awaiter;
    co_return result;
}

QCoro::Task<std::optional<QString>> FilePanels::open(QString label, QStringList extensions)
{
    std::optional<QString> result;
    const int request = m_next++;
    Suspend awaiter { [&](std::coroutine_handle<> waiting) {
        m_pending.insert(request, Pending { waiting, &result });
        emit openRequested(request, QUrl::fromLocalFile(videosFolder()), label, extensions);
    } };
    co_await awaiter;
    co_return result;
}

void FilePanels::answer(int request, const QString& path)
{
    auto pending = m_pending.take(request);
    if (!pending.waiting) return;
    if (!path.isEmpty()) {
        QUrl url(path);
        *pending.result = url.isLocalFile() ? url.toLocalFile() : path;
    }
    pending.waiting.resume();
}

} // namespace reelwick
