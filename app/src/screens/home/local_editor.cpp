/*
 * Drives the home screen's actions on one local video as coroutines: picking and editing it,
 * copying the result out, rendering or exporting it as a project, and opening the project screen.
 * An applied edit fills the source, edit, result and name, which saving and delivering then read.
 * While editing, saving or delivering works, a shared busy flag makes the other actions return at
 * once. The screen can be destroyed during an await, so each action holds a guarded pointer to it
 * and works on local copies of what it needs later.
 */
#include "screens/home/local_editor.h"

#include "core/errors.h"
#include "interchange/project_io.h"
#include "interchange/recent.h"
#include "render/render_runner.h"
#include "core/texts.h"
#include "platform/detached.h"
#include "platform/file_panels.h"
#include "platform/navigator.h"
#include "platform/staging.h"
#include "platform/video_player.h"
#include "platform/worker.h"
#include "screens/recent/recent_projects.h"
#include "screens/render/render_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

namespace reelwick {

std::int64_t fileVersion(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw FileSystemError("cannot read the file status", path.toStdString());
    // Modified at 2 s and 5000 ns gives 2000005 before the XOR. Together with the size, it makes
    // an edit stored for earlier contents of the same path belong to another version.
    const std::int64_t modified
        = std::int64_t(status.st_mtim.tv_sec) * 1'000'000 + std::int64_t(status.st_mtim.tv_nsec) / 1000;
    return modified ^ std::int64_t(status.st_size);
}

QString editedVideoName(const QString& fileName)
{
    // Only the last dot counts: "a.b.mov" becomes "a.b-Reelwick.mp4". A name without a dot is kept
    // whole as the stem.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? fileName.left(dot) : fileName;
    return stem + QStringLiteral("-Reelwick.mp4");
}

LocalEditorScreen::LocalEditorScreen(
    LocalEditorServices services, MovieEditorOpener openEditor, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_openEditor(std::move(openEditor))
{
    // The address is that of the runner itself, not of the `services` parameter, so the lambda
    // stays valid after the constructor returns. The runner must outlive this screen.
    FFmpegRunner* runner = &services.runner;
    m_recent
        = new RecentProjects([runner] { return RecentLibrary::current(*runner); }, services.navigator, this);
}

void LocalEditorScreen::run(QCoro::Task<> task, const char* what)
{
    startDetached(std::move(task), what);
}

QCoro::Task<> LocalEditorScreen::_edit()
{
    if (m_busy) co_return;
    // Turns null when the screen is destroyed during an await; members may be touched afterwards
    // only behind a check of it.
    QPointer<LocalEditorScreen> self(this);
    // Set before the first await, so a second click finds the flag already up.
    m_busy = true;
    m_message.clear();
    emit stateChanged();
    try {
        const QString label = reelwick::tr(QStringLiteral("Видео"));
        const QStringList extensions { "mp4", "mov", "m4v", "mkv", "webm" };
        const std::optional<QString> chosen = co_await m_services.panels.open(label, extensions);
        if (self && chosen) {
            const QString picked = *chosen;
            // The version is taken before the editor opens, and the same `files` serves both
            // reads, so the edit read back is the one for the version that was picked.
            const EditFiles files = EditFiles::forVersion(picked, fileVersion(picked));
            const std::optional<StoredEdit> stored = files.read();
            MovieEditorRequest request { picked, files, stored ? stored->edit : nullptr, false };
            // False leaves the source and result of an earlier edit as they were.
            const bool applied = co_await m_openEditor(std::move(request));
            if (self && applied) {
                // The opener returns only a yes or no; the applied edit and its preview come back
                // through the edit files.
                const std::optional<StoredEdit> after = files.read();
                m_source = picked;
                m_edit = after ? after->edit : nullptr;
                const QString fileName = QFileInfo(picked).fileName();
                if (after && after->preview) {
                    m_result = *after->preview;
                    m_name = editedVideoName(fileName);
                } else {
                    // Without a rendered preview the picked video is itself the result, under its
                    // own name.
                    m_result = picked;
                    m_name = fileName;
                }
            }
        }
    } catch (const std::exception&) {
        if (self) m_message = reelwick::tr(QStringLiteral("Не удалось открыть видео."));
    }
    // Reached after success, a dismissed panel and a caught failure alike, so the busy flag is
    // lowered in one place.
    if (!self) co_return;
    m_busy = false;
    emit stateChanged();
}

QCoro::Task<> LocalEditorScreen::_save()
{
    if (!m_result || m_busy) co_return;
    QPointer<LocalEditorScreen> self(this);
    m_busy = true;
    m_message.clear();
    emit stateChanged();
    // Copied before the first await: the members are gone if the screen is destroyed while the
    // panel is open or the copy runs.
    const QString result = *m_result;
    const QString name = m_name;
    Messenger& messenger = m_services.messenger;
    QString staging;
    try {
        const QString extension = QFileInfo(name).suffix();
        const QString label = reelwick::tr(QStringLiteral("Видео"));
        const std::optional<QString> chosen = co_await m_services.panels.save(name, label, extension);
        if (chosen) {
            const QString target = *chosen;
            // The final rename works only within one file system, so the staging folder has to be
            // on the same volume as the target.
            staging = co_await macExportDirectory(messenger, target);
            const QString copy = QDir(staging).filePath(QStringLiteral("export"));
            // A video of several gigabytes: copied on a worker, with its progress shown and a way out.
            auto progress = std::make_shared<CopyProgress>();
            // The progress object is shared by the screen, this coroutine and the worker. The
            // screen's pointer is what lets cancelSave() and the destructor reach the copy, while
            // the worker's own keeps the object alive after the screen has gone.
            if (self) {
                m_copy = progress;
                emit stateChanged();
            }
            QTimer ticks;
            connect(&ticks, &QTimer::timeout, this, &LocalEditorScreen::copyProgressChanged);
            ticks.start(100);
            // The lambda owns both paths and a share of the progress, so the worker thread reads
            // nothing that belongs to the screen.
            auto copying = [progress, from = std::filesystem::path(QFile::encodeName(result).toStdString()),
                               to = std::filesystem::path(QFile::encodeName(copy).toStdString())] { copyFile(from, to, *progress); };
            QCoro::Task<> copied = onWorker(std::move(copying));
            co_await copied;
            ticks.stop();
            // One rename: the chosen path only ever holds a complete file.
            if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(target).constData()) != 0)
                throw FileSystemError("cannot move the video into place", target.toStdString());
            if (self) m_message = reelwick::tr(QStringLiteral("Видео сохранено."));
        }
    } catch (const CopyCancelled&) {
        if (self) m_message = reelwick::tr(QStringLiteral("Сохранение отменено."));
    } catch (const std::exception&) {
        if (self) m_message = reelwick::tr(QStringLiteral("Не удалось сохранить видео."));
    }
    // Runs after success, cancel and failure; on success the finished file has already been moved
    // out. The check matters because a QDir of an empty path means the current directory, which
    // must not be removed when no staging folder was made.
    if (!staging.isEmpty()) QDir(staging).removeRecursively();
    if (!self) co_return;
    m_copy.reset();
    m_busy = false;
    emit stateChanged();
}

double LocalEditorScreen::copyProgress() const
{
    // Zero until the total is known, which also avoids dividing by zero. Then 300 copied of 1200
    // gives 0.25.
    if (!m_copy || m_copy->total <= 0) return 0;
    return double(m_copy->copied) / double(m_copy->total);
}

void LocalEditorScreen::cancelSave()
{
    // Only raises a flag. The copy ends with CopyCancelled inside _save(), which removes the
    // staging folder and sets the message; with no copy under way nothing happens.
    if (m_copy) m_copy->cancelled = true;
}

LocalEditorScreen::~LocalEditorScreen()
{
    // The studio is going away: a copy still running stops and leaves nothing behind.
    cancelSave();
}

QCoro::Task<> LocalEditorScreen::_deliver(bool render)
{
    if (!m_source || m_busy) co_return;
    QPointer<LocalEditorScreen> self(this);
    // Rendering asks for no format and keeps this value.
    Destination destination = Destination::native;
    if (!render) {
        // The graded or retimed movie is made in a temporary folder: only a format that takes it along
        // keeps it.
        const std::optional<Destination> chosen = co_await chooseFormat(m_services.dialogs, {}, true);
        if (!chosen) co_return;
        destination = *chosen;
    }
    // The busy flag is still down while the format dialog is open, so another action may have
    // started meanwhile; it has to be checked again.
    if (!self || m_busy) co_return;
    m_busy = true;
    emit stateChanged();
    const QString source = *m_source;
    const QString name = m_name;
    const MovieEditRef edit = m_edit;
    QString folder;
    try {
        // The timeline may refer to files made in this folder, so it is removed only after the
        // render or the export has finished.
        folder = projectTemp();
        const EditTimeline timeline
            = co_await fromMovie(m_services.messenger, name, source, edit, folder, destination);
        if (self) {
            if (render) {
                const bool rendered = co_await showRender(m_services.navigator, timeline,
                    m_services.messenger, m_services.runner, m_services.panels);
                if (self && rendered) m_message = reelwick::tr(QStringLiteral("Видео сохранено."));
            } else {
                const bool saved
                    = co_await saveExchange(m_services.panels, m_services.messenger, timeline, destination);
                if (self && saved) m_message = reelwick::tr(QStringLiteral("Проект сохранён."));
            }
        }
    } catch (const std::exception& failure) {
        if (self) m_message = readableError(failure);
    }
    // Empty when projectTemp() itself threw; removing an empty path would hit the current
    // directory.
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
    if (!self) co_return;
    m_busy = false;
    emit stateChanged();
}

QCoro::Task<> LocalEditorScreen::_navigate(QString action)
{
    if (m_busy) co_return;
    QPointer<LocalEditorScreen> self(this);
    QString library;
    try {
        // On failure `library` stays empty and the project screen is still opened.
        library = m_recent->library().projectsFolder();
    } catch (const std::exception&) {
        // The project screen makes its own library and reports what fails there.
    }
    QVariantMap properties { { QStringLiteral("action"), action }, { QStringLiteral("library"), library } };
    co_await m_services.navigator.show(QStringLiteral("project"), properties);
    // Read again because the visit may have added or changed projects.
    if (self) co_await m_recent->_reload();
}

namespace {
// A plain function, not a lambda: its arguments live in the coroutine frame, not in a closure that
// may be gone when it resumes.
QCoro::Task<bool> showLocalEditor(MovieEditorServices services, MovieEditorRequest request)
{
    const MovieEditorResult result = co_await showMovieEditor(std::move(services), std::move(request));
    // Thrown rather than returned as false, which would look like an editor closed without
    // applying. _edit() catches it and shows its message.
    if (result.failedToOpen) throw FormatError("Не удалось открыть видео.");
    co_return result.applied;
}
} // namespace

MovieEditorOpener localMovieEditor(MovieEditorServices services)
{
    // Captured by value, since the screen keeps the opener long after this call returns; each
    // opening gets its own copy of the services.
    return [services](MovieEditorRequest request) { return showLocalEditor(services, std::move(request)); };
}

} // namespace reelwick
