#include "platform/file_panels.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace reelwick {

namespace {
struct PanelAwaiter {
    std::function<void(std::coroutine_handle<>)> start;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { start(waiting); }
    void await_resume() const noexcept { }
};
} // namespace

QCoro::Task<std::optional<QString>> FilePanels::save(QString suggestedName, QString label, QString extension)
{
    std::optional<QString> result;
    const int request = m_next++;
    PanelAwaiter awaiter { [&](std::coroutine_handle<> waiting) {
        m_pending.insert(request, Pending { waiting, &result });
        QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
        emit saveRequested(
            request, QUrl::fromLocalFile(QDir(folder).filePath(suggestedName)), label, extension);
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
