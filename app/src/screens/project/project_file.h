// The project screen: one project open in a working folder of its own, kept in the project library by
// a debounced autosave, with a preview player that follows the selected shot. It is filled from a
// project file (open panel or a document from the desktop), from videos, from the library, or with a
// ready-made timeline, and edited in place: trim, split, mute, grade, relink, render, save as, and
// the movie editor for a timeline that is a plain cut list of one video.
#pragma once

#include "interchange/recent.h"
#include "model/edit_history.h"
#include "model/timeline.h"
#include "model/timeline_edits.h"
#include "playback/cut_player.h"
#include "screens/project/project_assistant.h"
#include "screens/project/project_autosave.h"
#include "screens/project/project_viewer.h"
#include "screens/project/shot_selection.h"
#include "screens/movie_editor/movie_editor.h"

#include <QMatrix4x4>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVector4D>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QVideoSink;

namespace reelwick {

class Dialogs;
class FFmpegRunner;
class TimelinePreviews;
class FilePanels;
class Messenger;
class Navigator;

// Opens the movie editor in hand-back mode and waits until it closes.
using ProjectEditorOpener = std::function<QCoro::Task<MovieEditorResult>(MovieEditorRequest)>;

struct ProjectScreenServices {
    Navigator& navigator;
    FilePanels& panels;
    Dialogs& dialogs;
    Messenger& messenger;
    FFmpegRunner& runner;
    CutPlayerFactory players; // the viewer's player of the whole cut
    ProjectEditorOpener openEditor;
    // Runs a step after the next frame is drawn.
    std::function<void(std::function<void()>)> afterNextFrame;
    // The assistant relay: its device endpoint and the access token (no token: no assistant row).
    ProjectShare::Address relayAddress;
    ProjectShare::Token relayToken;
};

// One way of filling the screen; every member is optional.
struct ProjectScreenParameters {
    std::optional<EditTimeline> timeline; // ready-made: no library
    QString directory; // the working folder of that timeline; stays the caller's
    QString library; // folder of the project library; empty: the default library
    std::optional<QString> inbox; // a document from the desktop, deleted after opening
    std::optional<QString> document; // a project file from the desktop, opened where it lies
    QString recentId; // a project of the library
    QString action; // "new": from videos; anything else: the open panel

    // From the properties a project page was pushed with ("inbox", "document", "recentId", "action",
    // "library").
    static ProjectScreenParameters fromProperties(const QVariantMap& properties);
};

class ProjectFileScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for a project page")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool modified READ modified NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasTimeline READ hasTimeline NOTIFY changed)
    Q_PROPERTY(bool offersAssembly READ offersAssembly NOTIFY changed)
    Q_PROPERTY(QStringList originals READ originals NOTIFY changed)
    Q_PROPERTY(QString post READ post NOTIFY changed)
    Q_PROPERTY(bool offersEditor READ offersEditor NOTIFY changed)
    Q_PROPERTY(QStringList warnings READ warnings NOTIFY changed)
    Q_PROPERTY(QStringList missing READ missing NOTIFY changed)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY changed)
    // The selected shot can be previewed: its place is kept while its player gets ready.
    Q_PROPERTY(bool previewable READ previewable NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY changed)
    Q_PROPERTY(QMatrix4x4 colorMatrix READ colorMatrix NOTIFY changed)
    Q_PROPERTY(QVector4D colorOffset READ colorOffset NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(bool selectionMuted READ selectionMuted NOTIFY changed)
    Q_PROPERTY(bool selectionHasSound READ selectionHasSound NOTIFY changed)
    Q_PROPERTY(bool canSplit READ canSplit NOTIFY changed)
    // The cut nearest the playhead at an end of the selected shot: whether there is one, and whether
    // it has a dissolve (its button then takes it off).
    Q_PROPERTY(bool canDissolve READ canDissolve NOTIFY changed)
    Q_PROPERTY(bool selectionDissolved READ selectionDissolved NOTIFY changed)
    // Whether the selected shot fades in, and out.
    Q_PROPERTY(bool selectionFadesIn READ selectionFadesIn NOTIFY changed)
    Q_PROPERTY(bool selectionFadesOut READ selectionFadesOut NOTIFY changed)
    Q_PROPERTY(QStringList filters READ filters NOTIFY changed)
    Q_PROPERTY(bool assistantAvailable READ assistantAvailable NOTIFY changed)
    Q_PROPERTY(bool assistantConnected READ assistantConnected NOTIFY changed)
    Q_PROPERTY(QString assistantStatus READ assistantStatus NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
    // The playhead, in microseconds of the timeline, and as timecode.
    Q_PROPERTY(qint64 playhead READ playhead WRITE setPlayhead NOTIFY playheadChanged)
    Q_PROPERTY(QString playheadText READ playheadText NOTIFY playheadChanged)

public:
    ProjectFileScreen(ProjectScreenServices services, ProjectScreenParameters parameters, QObject* parent = nullptr);
    ~ProjectFileScreen() override;

    bool busy() const { return m_busy; }
    bool modified() const { return m_modified; }
    const QString& message() const { return m_message; }
    QString title() const;
    bool hasTimeline() const { return m_timeline.has_value(); }
    bool offersAssembly() const;
    QStringList originals() const;
    QString post() const;
    bool offersEditor() const { return singleEditOfTimeline() != nullptr; }
    QStringList warnings() const;
    QStringList missing() const;
    bool hasPlayer() const { return m_viewer->ready(); }
    bool previewable() const;
    bool playing() const { return m_viewer->playing(); }
    double aspectRatio() const;
    QMatrix4x4 colorMatrix() const;
    QVector4D colorOffset() const;
    bool hasSelection() const { return selectedShot() != nullptr; }
    bool selectionMuted() const;
    bool selectionHasSound() const;
    bool canSplit() const;
    bool canDissolve() const { return dissolveCut().has_value(); }
    bool selectionDissolved() const;
    bool selectionFadesIn() const { return selectedShot() && selectedShot()->fadeIn.length > 0; }
    bool selectionFadesOut() const { return selectedShot() && selectedShot()->fadeOut.length > 0; }
    QStringList filters() const;
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    std::size_t undoDepth() const { return m_history.undoDepth(); }
    // The media an undo, a redo or the assistant can bring back: saves keep their stored copies.
    std::vector<MediumRef> reachableMedia() const;
    qint64 playhead() const { return m_viewer->playhead(); }
    QString playheadText() const;
    // The selected shots: the one the preview shows and those added to it.
    std::vector<ShotPlace> selectedPlaces() const;
    bool isSelected(ShotPlace place) const;
    // A shot's name for people and assistive technology: "clip.mp4, 0.00 – 2.00 s" in the interface
    // language.
    QString shotName(ShotPlace place) const;
    // A lane's heading: "Video · 1".
    QString laneName(std::size_t lane) const;
    bool assistantAvailable() const { return m_assistant->available(); }
    bool assistantConnected() const { return m_assistant->connected(); }
    QString assistantStatus() const { return m_assistant->status(); }
    ProjectShare* share() const { return m_assistant->share(); }
    // Pictures and waveforms of the media for the timeline, kept beside the project in the library.
    TimelinePreviews& previews();

    const std::optional<EditTimeline>& timeline() const { return m_timeline; }
    const QString& directory() const { return m_directory; }
    const QString& recentId() const { return m_autosave->id(); }
    bool libraryEnabled() const { return !m_readyMade; }
    bool isOpen() const { return m_open; }
    bool isFinished() const { return m_finished; }
    CutPlayer* player() const { return m_viewer->player(); }
    const Shot* selectedShot() const;
    // The cut `canDissolve` speaks of, as the place of the shot it leads into.
    std::optional<ShotPlace> dissolveCut() const;
    // Lane and shot index of the selection.
    std::optional<std::pair<std::size_t, std::size_t>> selection() const;

    // The page that shows this screen; closing the screen closes it, and its closing closes the screen.
    void setPage(int pageId);
    // Deletes itself once closed, its last save done and its view gone.
    void setDeleteWhenDone(bool deleteWhenDone) { m_deleteWhenDone = deleteWhenDone; }

    // Runs the start steps of the parameters.
    void start();

    Q_INVOKABLE void open() { run(_open(std::nullopt), "Opening a project"); }
    Q_INVOKABLE void create() { run(_create(), "Creating a project"); }
    Q_INVOKABLE void select(int lane, int shot);
    // Adds a shot to the selection, or takes it out when it is in it.
    Q_INVOKABLE void toggleSelected(int lane, int shot);
    Q_INVOKABLE void setPlayhead(qint64 microseconds);
    // Moves the playhead by whole frames of the timeline.
    Q_INVOKABLE void stepPlayhead(int frames);
    Q_INVOKABLE void playheadToEnd();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // Sets an edge of a shot to a time of the timeline, held where the edge may go.
    Q_INVOKABLE void trimEdge(int lane, int shot, bool tail, qint64 time);
    // Puts a dissolve of the default length on the cut the selection offers (`canDissolve`), or takes
    // the one there off.
    Q_INVOKABLE void toggleDissolve();
    // Moves the edge of the transition into a shot before its cut (or `after` it) to a time.
    Q_INVOKABLE void moveTransitionEdge(int lane, int shot, bool after, qint64 time);
    // Gives the selected shots a fade in (or out, `tail`) of the default length, or takes it off.
    Q_INVOKABLE void toggleFade(bool tail);
    // Sets the length of a shot's fade in (or out, `tail`).
    Q_INVOKABLE void setFade(int lane, int shot, bool tail, qint64 length);
    // Moves a shot to a lane of its kind, to the nearest free place to `start`; refused otherwise.
    Q_INVOKABLE bool moveShot(int lane, int shot, int toLane, qint64 start);
    // Removes the selected shots; with `closeGap`, the later shots of their lanes move up.
    Q_INVOKABLE void removeSelected(bool closeGap);
    // Turns a lane off (a video lane hidden, an audio lane muted) or on again.
    Q_INVOKABLE void toggleLane(int lane);
    // Selects the shot under the playhead on the lane row above (-1) or below (+1) the selection.
    Q_INVOKABLE void selectNeighbourLane(int rows);
    Q_INVOKABLE void playPause() { run(_playPause(), "Playing the cut"); }
    // J, K and L: backwards (or a frame back), pause, forwards (again: faster).
    Q_INVOKABLE void shuttle(int direction);
    Q_INVOKABLE void trim() { run(_trim(), "Trimming the shot"); }
    Q_INVOKABLE void split();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void chooseFilter(int index);
    Q_INVOKABLE void relink(int missingIndex);
    // Adds videos, pictures and sounds picked in the open panel at the playhead.
    Q_INVOKABLE void addMedia();
    // Adds files dropped on the timeline at `time` on `lane` (-1: the first lane of each one's kind).
    Q_INVOKABLE void dropMedia(const QList<QUrl>& urls, int lane, qint64 time);
    Q_INVOKABLE void render() { run(_render(), "Rendering the project"); }
    Q_INVOKABLE void save() { run(_save(), "Saving the project"); }
    Q_INVOKABLE void assembly() { run(_assembly(), "Opening the rough cut"); }
    Q_INVOKABLE void editor() { run(_editor(), "Editing in the movie editor"); }
    Q_INVOKABLE void mcp() { run(_mcp(), "Connecting the assistant"); }
    // The close guard: the back control and any other request to leave the screen.
    Q_INVOKABLE void requestClose();
    Q_INVOKABLE void attachVideo(QVideoSink* sink);
    Q_INVOKABLE void detachVideo();
    // The page's view shows the screen, and lets go of it.
    Q_INVOKABLE void viewAttached();
    Q_INVOKABLE void viewGone();

    // Opens `file` (else the one the user picks); `copy`: it is a copy of the desktop's, removed after.
    QCoro::Task<> _open(std::optional<QString> file, bool copy = false);
    // The frame rate of an edit decision list that does not say it, from the user; none when dismissed.
    QCoro::Task<std::optional<double>> askEdlRate();
    QCoro::Task<> _create();
    QCoro::Task<> _openRecent(QString id);
    QCoro::Task<> _select(std::size_t lane, std::size_t shot);
    QCoro::Task<> _leave();
    QCoro::Task<> _playPause();
    QCoro::Task<> _trim();
    QCoro::Task<> _relink(std::size_t missingIndex);
    // `files` (none: the open panel) at `at` (none: the playhead) on `lane` (none: the selected one).
    QCoro::Task<> _addMedia(
        std::optional<QStringList> files, std::optional<std::size_t> lane, std::optional<std::int64_t> at);
    QCoro::Task<> _render();
    QCoro::Task<> _save();
    QCoro::Task<> _assembly();
    QCoro::Task<> _editor();
    QCoro::Task<> _mcp();
    // The bridge asks before it changes the timeline: only while the screen is open, idle and on top.
    bool canApply() const;
    QCoro::Task<> onApplied();
    QCoro::Task<bool> onExport(QString format);
    // Removes the screen: a last save, then the working folder goes (when it is the screen's).
    void close();
    // Whether an edit is waiting for its save or a save is running.
    bool savesPending() const { return m_autosave->pending(); }
    // The project's place in the library and its saves.
    ProjectAutosave& autosave() const { return *m_autosave; }
    // Saves a waiting edit now and finishes when every save asked for so far has ended: what
    // quitting waits for.
    QCoro::Task<> settle() { return m_autosave->settle(); }

signals:
    void changed();
    void playingChanged();
    void playheadChanged();
    // Closed, with the last save done and the working folder removed.
    void finished();

private:
    void run(QCoro::Task<> task, const char* what);
    // A dialog or file panel of this screen is open while `asking` runs: an assistant's edit waits.
    template <typename T> QCoro::Task<T> whileAsking(QCoro::Task<T> asking);
    void setBusy(bool busy);
    void takeNewId();
    void setMessage(QString message);
    void markModified();
    void closeNow();
    // Runs a step after the next frame is drawn (on the next loop turn without a window).
    void afterNextFrame(std::function<void()> step);
    // The timeline being edited, for the parts; null while there is none.
    const EditTimeline* editedTimeline() const { return m_timeline ? &*m_timeline : nullptr; }
    QCoro::Task<> closeAfterSave(QCoro::Task<> lastSave);
    // Takes up a timeline opened or made in `work` (which it now owns): kept in the library at once,
    // with its first shot selected. `opening` ends once the save has started.
    QCoro::Task<> takeUp(
        EditTimeline timeline, QString work, bool modified, std::optional<ProjectAutosave::Opening>& opening);
    RecentLibrary& library();
    MovieEditRef singleEditOfTimeline() const;
    std::vector<MediumRef> missingMedia() const;
    // Applies `change` to the timeline as one undo step; it says whether it changed anything.
    bool edit(const std::function<bool()>& change);
    // After undo, redo or an edit that moved shots: a selection that is gone is let go of, one that
    // is still there is shown again.
    void refreshSelection();
    // Undo (back) or redo one step.
    void stepHistory(bool back);
    // Points the previews at the project's folder in the library.
    void placePreviews();

    ProjectScreenServices m_services;
    ProjectScreenParameters m_parameters;
    std::optional<EditTimeline> m_timeline;
    QString m_directory;
    bool m_ownsDirectory;
    bool m_readyMade;
    bool m_busy = false;
    bool m_modified = false;
    bool m_leaving = false;
    bool m_open = true;
    bool m_viewShown = false;
    bool m_finished = false;
    bool m_deleteWhenDone = false;
    int m_asking = 0; // dialogs and panels of this screen that are open
    QString m_message;
    ShotSelection m_selection;
    EditHistory m_history;
    ProjectViewer* m_viewer; // a child
    ProjectAutosave* m_autosave; // a child
    ProjectAssistant* m_assistant; // a child
    int m_pageId = 0;
    TimelinePreviews* m_previews = nullptr;
};

template <typename T> QCoro::Task<T> ProjectFileScreen::whileAsking(QCoro::Task<T> asking)
{
    QPointer<ProjectFileScreen> self(this);
    ++m_asking;
    std::optional<T> answer;
    std::exception_ptr failure;
    try {
        answer.emplace(co_await asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) --m_asking;
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*answer);
}

// Opens a project screen with a ready-made timeline over `directory` on a new page and waits until it
// has closed.
QCoro::Task<> showProjectScreen(ProjectScreenServices services, ProjectScreenParameters parameters);

} // namespace reelwick
