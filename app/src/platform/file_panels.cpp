/*
 * Lets a coroutine await a file panel that is shown elsewhere. Each request goes out as a signal
 * with an id, while ask() stores its coroutine handle and a pointer to its result in m_pending
 * under that id. The answer with the same id fills the result and resumes ask(); an empty answer
 * leaves the result unset, which callers receive as nothing chosen.
 */
#include "platform/file_panels.h"

#include "platform/suspend.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace reelwick {

namespace {
// One value for the whole process, shared by all FilePanels objects.
bool desktopShowsPanels = false;

QString videosFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return folder;
}
} // namespace

void FilePanels::setDesktopShowsPanels(bool shows)
{
    desktopShowsPanels = shows;
}

bool FilePanels::desktop() const
{
    return desktopShowsPanels;
}

QCoro::Task<std::optional<QStringList>> FilePanels::ask(std::function<void(int request)> emitRequest)
{
    std::optional<QStringList> result;
    const int request = m_next++;
    Suspend awaiter { [&](std::coroutine_handle<> waiting) {
        // Stored before the signal goes out, so a listener that answers at once finds the entry.
        // The pointer leads into this coroutine's frame, which must live until the answer comes.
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
    const std::optional<QStringList> chosen = co_await ask(std::move(request));
    if (!chosen) co_return std::nullopt;
    // first() is valid here: answerFiles() sets a result only from a non-empty list.
    co_return chosen->first();
}

QCoro::Task<std::optional<QString>> FilePanels::open(QString label, QStringList extensions)
{
    const QUrl folder = QUrl::fromLocalFile(videosFolder());
    std::function<void(int)> request
        = [&](int id) { emit openRequested(id, folder, label, extensions, false); };
    const std::optional<QStringList> chosen = co_await ask(std::move(request));
    if (!chosen) co_return std::nullopt;
    co_return chosen->first();
}

QCoro::Task<std::optional<QStringList>> FilePanels::openFiles(QString label, QStringList extensions)
{
    const QUrl folder = QUrl::fromLocalFile(videosFolder());
    std::function<void(int)> request = [&](int id) { emit openRequested(id, folder, label, extensions, true); };
    co_return co_await ask(std::move(request));
}

void FilePanels::answer(int request, const QString& path)
{
    answerFiles(request, path.isEmpty() ? QStringList() : QStringList { path });
}

void FilePanels::answerFiles(int request, const QStringList& paths)
{
    // take() removes the entry, so a second answer or an unknown id yields a null handle and is
    // ignored.
    auto pending = m_pending.take(request);
    if (!pending.waiting) return;
    if (!paths.isEmpty()) {
        QStringList local;
        for (const QString& path : paths) {
            const QUrl url(path);
            local << (url.isLocalFile() ? url.toLocalFile() : path);
        }
        *pending.result = local;
    }
    // Comes last, since the resumed coroutine reads the result straight away.
    pending.waiting.resume();
}

} // namespace reelwick
