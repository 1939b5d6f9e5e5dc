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

QCoro::Task<std::optional<QString>> FilePanels::ask(std::function<void(int request)> emitRequest)
{
    std::optional<QString> result;
    const int request = m_next++;
    Suspend awaiter { [&](std::coroutine_handle<> waiting) {
        m_pending.insert(request, Pending { waiting, &result });
        emitRequest(request);
    } };
    co_await awaiter;
    co_return result;
}

QCoro::Task<std::optional<QString>> FilePanels::save(QString suggestedName, QString label, QString extension)
{
    const QUrl suggested = QUrl::fromLocalFile(QDir(videosFolder()).filePath(suggestedName));
    std::function<void(int)> request = [&](int id) { emit saveRequested(id, suggested, label, extension); };
    co_return co_await ask(std::move(request));
}

QCoro::Task<std::optional<QString>> FilePanels::open(QString label, QStringList extensions)
{
    const QUrl folder = QUrl::fromLocalFile(videosFolder());
    std::function<void(int)> request = [&](int id) { emit openRequested(id, folder, label, extensions); };
    co_return co_await ask(std::move(request));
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
