// The movie editor: one source video cut into an ordered list of cuts, each at its own speed and with
// or without sound, under one grade. The screen plays the edit through one player whose operations
// run strictly one after another; newer seeks make older queued ones do nothing. Every change is an
// undo step. The edit is applied (stored with its preview, or handed back) or rendered.
#pragma once

#include "model/edit_files.h"
#include "model/edit_history.h"
#include "model/movie_edit.h"
#include "platform/movie_player.h"
#include "platform/serial_queue.h"
#include "platform/value.h"
#include "screens/movie_editor/cut_tile_model.h"
#include "screens/movie_editor/trim_panel.h"

#include <QMatrix4x4>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVector4D>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <optional>
#include <qcoro/qcorotask.h>

#include <QVideoSink>

namespace reelwick {

class Dialogs;
class FFmpegRunner;
class FilePanels;
class Messenger;
class Navigator;
class Notices;

// What a caller hands the movie editor.
struct MovieEditorRequest {
    QString source;
    EditFiles files;
    MovieEditRef initialEdit; // null: start from the untouched video
    bool returnEdit = false; // hand the edit back instead of storing it
};

struct MovieEditorServices {
    Navigator& navigator;
    Dialogs& dialogs;
    Notices& notices;
    Messenger& messenger;
    FFmpegRunner& runner;
    FilePanels& panels;
    PlayerFactory players;
};

// How the editor closed: applied (with the edit in hand-back mode) or left without a result.
struct MovieEditorResult {
    bool applied = false;
    MovieEditRef edit;
    bool failedToOpen = false; // left while it could not open the video
};

class MovieEditorScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened with showMovieEditor")
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool trimming READ trimming NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(bool colorMode READ colorMode WRITE setColorMode NOTIFY stateChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY stateChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 length READ length NOTIFY editChanged)
    Q_PROPERTY(int index READ index NOTIFY positionChanged)
    Q_PROPERTY(int cutCount READ cutCount NOTIFY editChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY editChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY editChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY positionChanged)
    Q_PROPERTY(QString fragmentText READ fragmentText NOTIFY positionChanged)
    Q_PROPERTY(bool inside READ inside NOTIFY positionChanged)
    Q_PROPERTY(bool currentMuted READ currentMuted NOTIFY positionChanged)
    Q_PROPERTY(int currentSpeedIndex READ currentSpeedIndex NOTIFY positionChanged)
    // The strip's tiles, changed in place as the edit plays.
    Q_PROPERTY(reelwick::CutTileModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(double stripWidth READ stripWidth WRITE setStripWidth NOTIFY positionChanged)
    Q_PROPERTY(QStringList thumbnails READ thumbnails NOTIFY thumbnailsChanged)
    Q_PROPERTY(QStringList presetNames READ presetNames NOTIFY editChanged)
    Q_PROPERTY(int presetIndex READ presetIndex NOTIFY editChanged)
    Q_PROPERTY(QVariantList gradeValues READ gradeValues NOTIFY editChanged)
    Q_PROPERTY(QMatrix4x4 colorMatrix READ colorMatrix4 NOTIFY editChanged)
    Q_PROPERTY(QVector4D colorOffset READ colorOffset NOTIFY editChanged)
    Q_PROPERTY(reelwick::TrimPanel* trim READ trim NOTIFY stateChanged)

public:
    MovieEditorScreen(MovieEditorServices services, MovieEditorRequest request, QObject* parent = nullptr);
    ~MovieEditorScreen() override;

    // The speeds a cut can play at.
    static const std::array<double, 4> speeds;

    bool loaded() const { return bool(m_edit); }
    const QString& message() const { return m_message; }
    bool busy() const { return m_busy; }
    bool trimming() const { return m_trimming; }
    bool playing() const { return m_playing; }
    bool colorMode() const { return m_colorMode; }
    void setColorMode(bool colorMode);
    double zoom() const { return m_zoom; }
    qint64 position() const { return m_position; }
    qint64 length() const { return m_edit ? m_edit->length() : 0; }
    int index() const { return int(m_index); }
    int cutCount() const { return m_edit ? int(m_edit->cuts().size()) : 0; }
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    QString timeText() const;
    QString fragmentText() const;
    bool inside() const;
    bool currentMuted() const;
    int currentSpeedIndex() const;
    CutTileModel* tiles() const { return m_tiles; }
    double stripWidth() const { return m_stripWidth; }
    void setStripWidth(double width);
    const QStringList& thumbnails() const { return m_thumbnails; }
    QStringList presetNames() const;
    int presetIndex() const;
    QVariantList gradeValues() const;
    QMatrix4x4 colorMatrix4() const;
    QVector4D colorOffset() const;
    TrimPanel* trim() const { return m_trim; }

    const MovieEditRef& edit() const { return m_edit; }
    const MovieEditRef& saved() const { return m_saved; }
    std::size_t undoDepth() const { return m_history.undoDepth(); }
    std::size_t redoDepth() const { return m_history.redoDepth(); }
    double fps() const { return m_fps; }
    bool asking() const { return m_asking; }
    bool isOpen() const { return m_open; }
    int seekToken() const { return m_seekToken; }
    const std::optional<MovieEditorResult>& result() const { return m_result; }
    // Leaving needs no question: nothing runs and the edit is the very one the screen opened with.
    bool leavingIsFree() const;

    // The operations of the screen.
    QCoro::Task<> _load();
    QCoro::Task<> _seek(std::int64_t position, bool play = false);
    void _tick();
    void _previewEdge(std::int64_t sourceTime);
    void _change(MovieEditRef edit, std::int64_t index);
    void _remember();
    void _history(bool undo);
    void _color(const Grade& grade, bool remember = false);
    void _showTrim();
    void _finishTrim(std::optional<std::pair<std::int64_t, std::int64_t>> bounds = std::nullopt);
    QCoro::Task<> _apply();
    QCoro::Task<> _back();
    QCoro::Task<> _export();

    // What the view's controls call.
    Q_INVOKABLE void attachVideo(QVideoSink* sink);
    // The view is gone: a closed editor goes with it.
    Q_INVOKABLE void viewGone();
    bool viewShown() const { return m_viewShown; }
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekTo(double position);
    Q_INVOKABLE void stepFrame(int frames);
    Q_INVOKABLE void previousCut();
    Q_INVOKABLE void nextCut();
    Q_INVOKABLE void tapTile(int index, double x, double width);
    Q_INVOKABLE void pauseForDrag();
    Q_INVOKABLE void moveCut(int from, int to);
    Q_INVOKABLE void split();
    Q_INVOKABLE void showTrim() { _showTrim(); }
    Q_INVOKABLE void cutLeft();
    Q_INVOKABLE void cutRight();
    Q_INVOKABLE void moveLeft();
    Q_INVOKABLE void moveRight();
    Q_INVOKABLE void duplicate();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void chooseSpeed(int speedIndex);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void choosePreset(int preset);
    // A slider drag: one undo step, then every change of the field ("light", "contrast",
    // "saturation", "warmth").
    Q_INVOKABLE void beginGradeDrag();
    Q_INVOKABLE void setGradeField(const QString& field, double value);
    Q_INVOKABLE void apply();
    Q_INVOKABLE void exportVideo();
    // The back button and Escape: closes at once when leaving is free, otherwise asks.
    Q_INVOKABLE void leave();

signals:
    void stateChanged();
    void positionChanged();
    void editChanged();
    void thumbnailsChanged();
    void finished();

private:
    void close(std::optional<MovieEditorResult> result);
    void refreshTiles();
    void releasePlayer();
    void seekDetached(std::int64_t position, bool play = false);
    const Cut& current() const { return *m_edit->cuts().at(m_index); }
    bool editable() const { return m_edit && !m_busy && !m_trimming; }
    QCoro::Task<> _loadEdgeThumbnails(int trimToken, CutRef cut);
    static QCoro::Task<> seekStep(QPointer<MovieEditorScreen> self, std::shared_ptr<MoviePlayer> player,
        int token, CutRef cut, std::int64_t sourceTime, bool play);
    static QCoro::Task<> edgeStep(
        QPointer<MovieEditorScreen> self, std::shared_ptr<MoviePlayer> player, int token, std::int64_t sourceTime);

    MovieEditorServices m_services;
    MovieEditorRequest m_request;
    std::shared_ptr<MoviePlayer> m_player;
    QPointer<QVideoSink> m_sink;
    MovieEditRef m_edit;
    MovieEditRef m_saved;
    History<MovieEditRef> m_history;
    QStringList m_thumbnails;
    std::size_t m_index = 0;
    std::int64_t m_position = 0;
    int m_seekToken = 0;
    bool m_playing = false;
    bool m_busy = false;
    bool m_trimming = false;
    int m_edgeToken = 0;
    int m_trimToken = 0;
    bool m_colorMode = false;
    double m_zoom = 1;
    bool m_gradeStepPending = false; // a slider is held: its first change is an undo step
    double m_fps = 30;
    double m_stripWidth = 800;
    QString m_message;
    bool m_asking = false;
    bool m_open = true;
    bool m_viewShown = false;
    SerialQueue m_queue;
    QPointer<TrimPanel> m_trim;
    CutTileModel* m_tiles;
    std::optional<MovieEditorResult> m_result;
};

// Pushes the editor's page and waits until it closes.
QCoro::Task<MovieEditorResult> showMovieEditor(MovieEditorServices services, MovieEditorRequest request);

// Image addresses for pictures the host sent: "data:" URLs, empty for a missing picture.
QStringList pictureAddresses(const Value& list);

} // namespace reelwick
