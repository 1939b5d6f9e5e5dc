/*
 * Runs the life of a project screen, from taking in a timeline to the last save and the removal of
 * its working folder. Files and picked media meet in takeUp, which stores the timeline, queues its
 * first save and selects a shot; a project of the library comes in through _openRecent and keeps
 * its id. The viewer and the autosave ask for the timeline through callbacks, so they follow
 * whatever m_timeline holds. Coroutines that wait test a QPointer and m_open before they go on,
 * since the screen can be closed or destroyed meanwhile. Closing ends in closeAfterSave, whose
 * `finished` signal showProjectScreen waits for.
 */
#include "screens/project/project_file.h"

#include "core/errors.h"
#include "core/file_copy.h"
#include "model/edit_files.h"
#include "interchange/cloud_project.h"
#include "render/render.h"
#include "interchange/edl.h"
#include "interchange/project_io.h"
#include "interchange/project_packages.h"
#include "core/texts.h"
#include "interchange/loss_notes.h"
#include "platform/detached.h"
#include "platform/dialogs.h"
#include "platform/ffmpeg_runner.h"
#include "platform/file_panels.h"
#include "platform/navigator.h"
#include "platform/worker.h"
#include "screens/components/grade_shader.h"
#include "screens/project/project_edits.h"
#include "screens/project/project_intake.h"
#include "screens/project/project_texts.h"
#include "screens/render/render_dialog.h"
#include "screens/project/timeline/timeline_previews.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <algorithm>
#include <cmath>

namespace reelwick {

namespace {
using project_texts::translated;
} // namespace

ProjectScreenParameters ProjectScreenParameters::fromProperties(const QVariantMap& properties)
{
    ProjectScreenParameters parameters;
    // These two are set whenever the key is present, even with an empty string; for the three
    // below, an empty string means not given.
    if (properties.contains(QStringLiteral("inbox"))) parameters.inbox = properties.value("inbox").toString();
    if (properties.contains(QStringLiteral("document")))
        parameters.document = properties.value(QStringLiteral("document")).toString();
    parameters.recentId = properties.value(QStringLiteral("recentId")).toString();
    parameters.action = properties.value(QStringLiteral("action")).toString();
    parameters.library = properties.value(QStringLiteral("library")).toString();
    return parameters;
}

// A screen given no directory owns the one it works in and removes it at the end; a given
// directory is left alone. m_readyMade is read while the parameters still hold the timeline,
// because it is moved out further down.
ProjectFileScreen::ProjectFileScreen(
    ProjectScreenServices services, ProjectScreenParameters parameters, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_parameters(std::move(parameters))
    , m_ownsDirectory(m_parameters.directory.isEmpty())
    , m_readyMade(m_parameters.timeline.has_value())
    , m_viewer(new ProjectViewer(
          m_services.players, [this] { return editedTimeline(); }, this))
    , m_assistant(new ProjectAssistant(m_services.relayAddress, m_services.relayToken, this))
{
    connect(m_assistant, &ProjectAssistant::changed, this, &ProjectFileScreen::changed);
    connect(m_viewer, &ProjectViewer::changed, this, &ProjectFileScreen::changed);
    connect(m_viewer, &ProjectViewer::playingChanged, this, &ProjectFileScreen::playingChanged);
    connect(m_viewer, &ProjectViewer::playheadChanged, this, &ProjectFileScreen::playheadChanged);
    std::optional<RecentLibrary> library;
    // A ready-made timeline leaves the library empty, which is what turns the autosave off.
    if (!m_readyMade)
        library = m_parameters.library.isEmpty() ? RecentLibrary::current(m_services.runner)
                                                 : RecentLibrary(m_parameters.library, m_services.runner);
    // A project of the library keeps its id, so saves go back to its own place; otherwise a new id
    // is made.
    const QString id = m_parameters.recentId.isEmpty() ? QString::fromStdString(projectId()) : m_parameters.recentId;
    ProjectAutosave::Source source {
        [this] { return editedTimeline(); },
        // A closed screen's history is gone: what only an undo could bring back is no longer kept.
        [this] { return m_open ? reachableMedia() : std::vector<MediumRef> {}; },
    };
    m_autosave = new ProjectAutosave(std::move(library), id, std::move(source), this);
    connect(m_autosave, &ProjectAutosave::failed, this, [this](const QString& message) {
        if (m_open) setMessage(message);
    });
    if (m_readyMade) {
        m_timeline = std::move(m_parameters.timeline);
        // An optional that was moved from still has a value, so it is emptied by hand.
        m_parameters.timeline.reset();
        m_directory = m_parameters.directory;
        m_viewer->scheduleLoad();
    }
}

ProjectFileScreen::~ProjectFileScreen()
{
    // After close() the folder is left to closeAfterSave(), which may still be waiting for a save,
    // so nothing is removed here.
    if (!m_open) return;
    // Destroyed without being closed (the studio is going away): nothing can be awaited any more.
    m_open = false;
    m_viewer->close();
    if (m_ownsDirectory && !m_directory.isEmpty()) QDir(m_directory).removeRecursively();
}

void ProjectFileScreen::run(QCoro::Task<> task, const char* what)
{
    startDetached(std::move(task), what);
}

void ProjectFileScreen::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

void ProjectFileScreen::setMessage(QString message)
{
    m_message = std::move(message);
    emit changed();
}

void ProjectFileScreen::markModified()
{
    // From now on requestClose() goes through _leave(), which saves or asks first. The flag is set
    // before `changed`, so that listeners already see it.
    m_modified = true;
    m_viewer->scheduleLoad();
    emit changed();
    m_autosave->schedule();
}

void ProjectFileScreen::takeNewId()
{
    // A project opened or made here is a new one: a screen whose project of the library could not
    // be opened must never save another project over it.
    m_autosave->setId(QString::fromStdString(projectId()));
    // What the timeline draws is kept in the project's own folder of the library.
    placePreviews();
}

TimelinePreviews& ProjectFileScreen::previews()
{
    if (!m_previews) {
        // Made at first use. The member has to be set before placePreviews(), which returns at
        // once without it.
        m_previews = new TimelinePreviews(m_services.messenger, m_services.runner, this);
        placePreviews();
    }
    return *m_previews;
}

void ProjectFileScreen::placePreviews()
{
    // takeNewId() also comes here before any previews exist. enabled() is asked because library()
    // throws without a library.
    if (!m_previews || !m_autosave->enabled()) return;
    const QDir folder(m_autosave->library().folder(m_autosave->id()));
    m_previews->setFolders(folder.filePath(QStringLiteral("Previews")), folder.filePath(QStringLiteral("Media")));
}

RecentLibrary& ProjectFileScreen::library()
{
    return m_autosave->library();
}

// ---- start and the ways in

void ProjectFileScreen::setPage(int pageId)
{
    m_pageId = pageId;
    // Closing the page in the navigator, by whatever route, is what closes the screen. The signal
    // also comes for other pages, so this one's presence is tested.
    connect(&m_services.navigator, &Navigator::depthChanged, this, [this] {
        if (m_open && !m_services.navigator.isOpen(m_pageId)) close();
    });
}

void ProjectFileScreen::afterNextFrame(std::function<void()> step)
{
    if (m_services.afterNextFrame)
        m_services.afterNextFrame(std::move(step));
    else
        QTimer::singleShot(0, this, std::move(step));
}

void ProjectFileScreen::start()
{
    // The steps below run after this call has returned, so each tests that the screen is still
    // there and open.
    QPointer<ProjectFileScreen> self(this);
    auto later = [this](std::function<void()> step) { afterNextFrame(std::move(step)); };
    // A library id goes before an action. The action "new" asks for media, and any other one for a
    // project file.
    if (!m_parameters.recentId.isEmpty() || !m_parameters.action.isEmpty()) {
        later([self] {
            if (!self || !self->m_open) return;
            const ProjectScreenParameters& p = self->m_parameters;
            if (!p.recentId.isEmpty())
                self->run(self->_openRecent(p.recentId), "Opening a project of the library");
            else if (p.action == QLatin1String("new"))
                self->create();
            else
                self->open();
        });
    }
    if (m_parameters.inbox) {
        later([self] {
            // `true` marks the inbox file as a copy, which _open() removes when it is done.
            if (self && self->m_open) self->run(self->_open(self->m_parameters.inbox, true), "Opening a document");
        });
    }
    if (m_parameters.document) {
        later([self] {
            if (self && self->m_open) self->run(self->_open(self->m_parameters.document), "Opening a document");
        });
    }
    if (m_readyMade) {
        later([self] {
            if (!self || !self->m_open || !self->m_timeline) return;
            if (const auto first = firstShotPlace(*self->m_timeline))
                self->run(self->_select(first->lane, first->index), "Selecting a shot");
        });
    }
}

QCoro::Task<> ProjectFileScreen::_open(std::optional<QString> given, bool copy)
{
    QPointer<ProjectFileScreen> self(this);
    QString file;
    if (given) {
        file = *given;
    } else {
        const QStringList extensions { "reelwick", "xml", "json", "zip", "otio", "otioz", "edl", "mlt", "kdenlive",
            "prproj", "drp", "drt", "fcpxml" };
        const QString label = QStringLiteral("Reelwick / XML / CapCut / OTIO / EDL / MLT");
        QCoro::Task<std::optional<QString>> panel = m_services.panels.open(label, extensions);
        const std::optional<QString> chosen = co_await whileAsking(std::move(panel));
        if (!chosen) co_return;
        file = *chosen;
    }
    if (!self || !m_open) co_return;
    // Set before the first wait of the reading, so that edits and requestClose() are refused until
    // the end.
    m_busy = true;
    // Marks the opening for the autosave. takeUp() ends it; on any other way out it ends with this
    // coroutine.
    std::optional<ProjectAutosave::Opening> opening(m_autosave);
    setMessage({});
    QString work;
    // Whether the work folder was handed to takeUp(). Until then this coroutine has to remove it.
    bool passed = false;
    std::exception_ptr failure;
    try {
        work = projectTemp();
        std::vector<EditTimeline> timelines;
        bool needsRate = false;
        try {
            timelines = co_await unpackProject(file, work);
        } catch (const EdlRateNeeded&) {
            // Only noted here, because C++ allows no co_await inside a catch handler; the question
            // follows below.
            needsRate = true;
        }
        if (needsRate && self && m_open) {
            // An edit decision list does not say its frame rate: the user does.
            QCoro::Task<std::optional<double>> asking = whileAsking(askEdlRate());
            const std::optional<double> rate = co_await std::move(asking);
            if (rate && self && m_open) {
                const ReadOptions options { rate };
                timelines = co_await unpackProject(file, work, options);
            }
        }
        // Stays empty when nothing was read, the rate was not given or the list was dismissed, and
        // then the screen keeps what it had.
        std::optional<int> chosen;
        if (self && m_open) {
            if (timelines.size() == 1) {
                chosen = 0;
            } else if (timelines.size() > 1) {
                QList<ListEntry> entries;
                for (const EditTimeline& timeline : timelines)
                    entries.append({ QString::fromStdString(timeline.name), QString() });
                // Named arguments: g++ 12 destroys temporaries of a co_await expression twice.
                const QString title = translated("Выберите таймлайн");
                const QStringList notes;
                QCoro::Task<std::optional<int>> dialog = m_services.dialogs.chooseFromList(title, notes, entries);
                chosen = co_await whileAsking(std::move(dialog));
            }
        }
        if (chosen && *chosen >= 0 && std::size_t(*chosen) < timelines.size() && self && m_open) {
            // Set before the call: takeUp() makes the folder the screen's own, so even if its save
            // fails the folder must stay.
            passed = true;
            co_await takeUp(std::move(timelines[std::size_t(*chosen)]), work, false, opening);
        }
    } catch (...) {
        // Kept rather than reported at once, so that the folder and the copied file below are
        // dealt with on every outcome.
        failure = std::current_exception();
    }
    // Assigned without setMessage(), as setBusy() below emits `changed` for both.
    if (failure && self && m_open) m_message = readableError(failure);
    if (!work.isEmpty() && !passed) QDir(work).removeRecursively();
    // Uses nothing but the coroutine's own values, so the copy is also removed when the screen is
    // gone by now.
    if (copy && given && !given->isEmpty() && QFileInfo::exists(*given)) QFile::remove(*given);
    if (self && m_open) setBusy(false);
}

QCoro::Task<std::optional<double>> ProjectFileScreen::askEdlRate()
{
    QList<SheetEntry> rows;
    // Whole rates are shown without decimals, those below 24 with three and the others with two:
    // 25 as "25", 23.976 as "23.976", 29.97 as "29.97".
    for (double rate : edlRates)
        rows.append({ QString(), QString::number(rate, 'f', std::floor(rate) == rate ? 0 : rate < 24 ? 3 : 2) });
    const QString title = translated("Частота кадров EDL");
    const std::optional<int> chosen = co_await m_services.dialogs.chooseFromSheet(title, rows, edlDefaultRate);
    // A dismissed sheet or an index outside the list gives no rate, and _open() then reads nothing
    // more.
    if (!chosen || *chosen < 0 || std::size_t(*chosen) >= std::size(edlRates)) co_return std::nullopt;
    co_return edlRates[*chosen];
}

QCoro::Task<> ProjectFileScreen::_create()
{
    QPointer<ProjectFileScreen> self(this);
    const QStringList extensions = mediaExtensions();
    const QString label = translated("Видео, изображения и звук");
    QCoro::Task<std::optional<QStringList>> panel = m_services.panels.openFiles(label, extensions);
    const std::optional<QStringList> picked = co_await whileAsking(std::move(panel));
    // A dismissed panel ends here, before the screen is marked busy or a folder is made.
    if (!picked || picked->isEmpty() || !self || !m_open) co_return;
    m_busy = true;
    std::optional<ProjectAutosave::Opening> opening(m_autosave);
    setMessage({});
    QString work;
    bool passed = false;
    std::exception_ptr failure;
    try {
        work = projectTemp();
        EditTimeline made = co_await timelineFromMedia(m_services.runner, m_services.messenger, *picked, work);
        if (self && m_open) {
            passed = true;
            // `true` marks the project as modified: it was put together here, so leaving it goes
            // through a save or a question.
            co_await takeUp(std::move(made), work, true, opening);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && m_open) m_message = readableError(failure);
    if (!work.isEmpty() && !passed) QDir(work).removeRecursively();
    if (self && m_open) setBusy(false);
}

QCoro::Task<> ProjectFileScreen::takeUp(
    EditTimeline timeline, QString work, bool modified, std::optional<ProjectAutosave::Opening>& opening)
{
    m_directory = work;
    // Has to come before remember(), as the save goes to the id set here. With the old id it would
    // be stored over the project the screen was started with.
    takeNewId();
    m_timeline = std::move(timeline);
    if (modified) m_modified = true;
    m_viewer->scheduleLoad();
    emit changed();
    // Kept in the library at once: the save does not wait for the preview to get ready.
    QCoro::Task<> saving = m_autosave->remember();
    // Ended only after the save has been queued; the other way round, there would be a moment in
    // which the autosave looks idle and settle() would not wait.
    opening.reset();
    if (const auto first = firstShotPlace(*m_timeline)) co_await _select(first->lane, first->index);
    // Awaited last, so that a failed save is thrown to the caller, which shows it, while the
    // timeline stays open.
    co_await saving;
}

QCoro::Task<> ProjectFileScreen::_openRecent(QString id)
{
    QPointer<ProjectFileScreen> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        // Unlike in takeUp(), the id is not renewed, so later edits are saved over the same
        // project.
        m_directory = projectTemp();
        EditTimeline opened = co_await library().open(id);
        if (self && m_open) {
            m_timeline = std::move(opened);
            m_viewer->scheduleLoad();
            emit changed();
            if (const auto first = firstShotPlace(*m_timeline)) co_await _select(first->lane, first->index);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // When the screen was closed during the wait, close() has taken over and nothing more is
    // touched here.
    if (!self || !m_open) co_return;
    if (failure) m_message = readableError(failure);
    setBusy(false);
}

// ---- the preview player

void ProjectFileScreen::select(int lane, int shot)
{
    if (m_busy || !m_timeline || lane < 0 || shot < 0) return;
    // A plain selection replaces a multiple one: the others are dropped here, and _select() then
    // sets the first.
    m_selection.keepFirst();
    run(_select(std::size_t(lane), std::size_t(shot)), "Selecting a shot");
}

const Shot* ProjectFileScreen::selectedShot() const
{
    return m_timeline ? m_selection.firstShot(*m_timeline) : nullptr;
}

std::optional<std::pair<std::size_t, std::size_t>> ProjectFileScreen::selection() const
{
    if (!m_selection.first()) return std::nullopt;
    return std::pair { m_selection.first()->lane, m_selection.first()->index };
}

QCoro::Task<> ProjectFileScreen::_select(std::size_t lane, std::size_t index)
{
    // Nothing is awaited here, so the place is set by the time the call returns. The place is not
    // checked against the timeline; callers pass one they have found.
    m_selection.setFirst({ lane, index });
    emit changed();
    co_return;
}

// ---- the viewer: the whole cut played from the playhead

QCoro::Task<> ProjectFileScreen::_playPause()
{
    if (m_busy) co_return;
    co_await m_viewer->playPause();
}

void ProjectFileScreen::shuttle(int direction)
{
    if (!m_busy) m_viewer->shuttle(direction);
}

void ProjectFileScreen::attachVideo(QVideoSink* sink)
{
    m_viewer->attachVideo(sink);
}

void ProjectFileScreen::detachVideo()
{
    m_viewer->detachVideo();
}

// ---- keeping the project in the library

std::vector<MediumRef> ProjectFileScreen::reachableMedia() const
{
    // Media of the undo history. Duplicates may stay in the list when the assistant's are added.
    std::vector<MediumRef> media = m_history.media();
    // An assistant may put back any medium it was shown, however long ago.
    if (const SharedMedia* shown = m_assistant->sharedMedia()) media.insert(media.end(), shown->begin(), shown->end());
    return media;
}

// ---- closing

void ProjectFileScreen::requestClose()
{
    if (m_busy || !m_open) return;
    // m_leaving is set once the save is made or the user agreed to close without one, so a second
    // request neither saves nor asks again.
    if (!m_modified || m_leaving)
        closeNow();
    else
        run(_leave(), "Leaving the project");
}

void ProjectFileScreen::closeNow()
{
    // Closing the page comes back to close() through the handler set in setPage(). Without a page,
    // or when it is gone already, close() is called directly.
    if (m_pageId != 0 && m_services.navigator.isOpen(m_pageId))
        m_services.navigator.close(m_pageId);
    else
        close();
}

QCoro::Task<> ProjectFileScreen::_leave()
{
    QPointer<ProjectFileScreen> self(this);
    auto closeAfterFrame = [this, self] {
        afterNextFrame([self] {
            if (self && self->m_open) self->closeNow();
        });
    };
    const std::vector<MediumRef> media = m_timeline ? m_timeline->allMedia() : std::vector<MediumRef> {};
    // The autosave stores nothing while a medium's file is not known, so such a project gets the
    // question instead of a save. A timeline without media counts as located.
    const bool located
        = std::all_of(media.begin(), media.end(), [](const MediumRef& medium) { return bool(medium->file); });
    if (!m_readyMade && m_timeline && located) {
        setBusy(true);
        std::exception_ptr failure;
        try {
            // Awaited here, unlike in close(), so that a failed save keeps the screen open with
            // its message.
            co_await m_autosave->remember();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !m_open) co_return;
        // Set without setBusy(): both ways on from here emit `changed` themselves.
        m_busy = false;
        if (failure) {
            setMessage(readableError(failure));
            co_return;
        }
        m_leaving = true;
        emit changed();
        closeAfterFrame();
        co_return;
    }
    const QStringList buttons { translated("Отмена"), translated("Закрыть") };
    const QString title = translated("Закрыть без сохранения?");
    QCoro::Task<std::optional<int>> question = m_services.dialogs.askQuestion(title, buttons, 1);
    const std::optional<int> answer = co_await whileAsking(std::move(question));
    // 1 is the index of the close button. Cancelling and dismissing leave the project open.
    if (answer == 1 && self && m_open) {
        m_leaving = true;
        closeAfterFrame();
    }
}

void ProjectFileScreen::close()
{
    // The page handler, closeNow() and others may all lead here; the first call does the work and
    // the rest return.
    if (!m_open) return;
    // Cleared before the save is asked for: from now on the autosave's source reports no reachable
    // media, and its failures no longer become messages.
    m_open = false;
    // Disconnected before end(), so that the assistant's last signals do not reach the screen.
    m_assistant->disconnect(this);
    m_assistant->end();
    // The save below stores the timeline as it is now, so one still waiting for its moment is not
    // needed.
    m_autosave->cancelScheduled();
    QCoro::Task<> lastSave = m_autosave->remember();
    m_viewer->close();
    emit changed();
    run(closeAfterSave(std::move(lastSave)), "Closing the project");
}

QCoro::Task<> ProjectFileScreen::closeAfterSave(QCoro::Task<> lastSave)
{
    QPointer<ProjectFileScreen> self(this);
    // Copied before the wait, since the members may be gone after it and the folder has to be
    // removed all the same.
    const QString directory = m_ownsDirectory ? m_directory : QString();
    try {
        co_await lastSave;
    } catch (const std::exception& failure) {
        // Logged only: the screen is already closed and has nowhere to show the line.
        qWarning("The last save of the project failed: %s", failure.what());
    }
    // Not before the save has ended, because the project's working files lie there.
    if (!directory.isEmpty()) QDir(directory).removeRecursively();
    if (!self) co_return;
    m_finished = true;
    emit finished();
    // The screen goes when it has finished and its view is gone, whichever comes last; viewGone()
    // covers the other order. deleteLater() lets the handlers of `finished` return first.
    if (m_deleteWhenDone && !m_viewShown) deleteLater();
}

void ProjectFileScreen::viewGone()
{
    m_viewShown = false;
    // The viewer is told first, while the screen surely still exists.
    m_viewer->videoGone();
    if (m_finished && m_deleteWhenDone) deleteLater();
}

void ProjectFileScreen::viewAttached()
{
    m_viewShown = true;
}

// ---- what the screen shows

QString ProjectFileScreen::title() const
{
    return m_timeline ? QString::fromStdString(m_timeline->name) : translated("Открыть проект…");
}

bool ProjectFileScreen::offersAssembly() const
{
    if (!m_timeline || !m_timeline->project.is_object() || !m_timeline->project.contains("assembly")) return false;
    const Json* source = fieldOrNull(m_timeline->project, "sourceAssembly");
    // Offered for a project with an "assembly", unless "sourceAssembly" is exactly true; a missing
    // or non-boolean value counts as false.
    return !(source && source->is_boolean() && source->get<bool>());
}

QStringList ProjectFileScreen::originals() const
{
    QStringList names;
    if (m_timeline)
        for (const auto& [key, medium] : m_timeline->originals)
            names << QString::fromStdString(medium->name);
    return names;
}

QString ProjectFileScreen::post() const
{
    if (!m_timeline || !m_timeline->project.is_object()) return {};
    const Json* post = fieldOrNull(m_timeline->project, "post");
    // A "post" that is not a string is treated like a missing one.
    return post && post->is_string() ? QString::fromStdString(post->get<std::string>()) : QString();
}

MovieEditRef ProjectFileScreen::singleEditOfTimeline() const
{
    return m_timeline ? singleEdit(*m_timeline) : nullptr;
}

QStringList ProjectFileScreen::warnings() const
{
    return m_timeline ? timelineNotes(*m_timeline) : QStringList();
}

bool ProjectFileScreen::previewable() const
{
    if (!m_timeline) return false;
    const std::vector<MediumRef> media = m_timeline->media();
    // One located medium is enough for a preview, whereas _leave() needs all of them for a save.
    return std::any_of(media.begin(), media.end(), [](const MediumRef& medium) { return bool(medium->file); });
}

double ProjectFileScreen::aspectRatio() const
{
    // No timeline or a height of 0 gives 0 here, which the next line turns into 16:9, so the view
    // never gets a zero or infinite ratio.
    const double ratio = m_timeline && m_timeline->height > 0 ? double(m_timeline->width) / double(m_timeline->height) : 0;
    return ratio > 0 && std::isfinite(ratio) ? ratio : 16.0 / 9.0;
}

QMatrix4x4 ProjectFileScreen::colorMatrix() const
{
    return shaderColorMatrix(m_timeline ? m_timeline->grade : Grade {});
}

QVector4D ProjectFileScreen::colorOffset() const
{
    return shaderColorOffset(m_timeline ? m_timeline->grade : Grade {});
}

QCoro::Task<> showProjectScreen(ProjectScreenServices services, ProjectScreenParameters parameters)
{
    Navigator& navigator = services.navigator;
    // The navigator is the parent, so the screen is destroyed with it if it has not deleted itself
    // before.
    auto* screen = new ProjectFileScreen(services, std::move(parameters), &navigator);
    QPointer<ProjectFileScreen> alive(screen);
    screen->setDeleteWhenDone(true);
    const int page = navigator.push(QStringLiteral("project"), { { QStringLiteral("screen"), QVariant::fromValue(screen) } });
    // Before start(), so that closing the page already closes the screen when the first steps run.
    screen->setPage(page);
    screen->start();
    // A screen that has already finished will not emit the signal again, and waiting for it would
    // never end.
    if (alive && !screen->isFinished()) co_await qCoro(screen, &ProjectFileScreen::finished);
}

} // namespace reelwick
