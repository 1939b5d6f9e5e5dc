/*
 * Runs an editing session on one source video, from opening it to leaving with a result. Seeks go
 * through _seek or _previewEdge into m_queue, and _tick turns the player's source time back into a
 * place in the edit. Cut controls build a new edit for _change, which records the old one, swaps
 * m_edit and seeks; grade changes go through _color and leave the playhead alone. Edit times are
 * milliseconds, player times microseconds. A coroutine can outlive the screen, so self and m_open
 * are checked after a wait before members are used again.
 */
#include "screens/movie_editor/movie_editor.h"

#include "screens/components/grade_shader.h"

#include "core/errors.h"
#include "interchange/project_io.h"
#include "core/texts.h"
#include "platform/detached.h"
#include "platform/dialogs.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "screens/render/render_dialog.h"

#include <QDir>
#include <qcoro/qcorosignal.h>
#include <QFileInfo>
#include <QVideoSink>
#include <algorithm>
#include <utility>

namespace reelwick {

namespace {
const QString& editorChannel = channels::movieEditor;
// Source texts in UTF-8, passed through tr only when shown. This one also serves seeks and edge
// previews that fail after the video has opened.
const char* const openFailed = "Не удалось открыть видео.";
const char* const applyFailed = "Не удалось применить монтаж. Проверьте свободное место.";

QString imageAddress(const QByteArray& bytes)
{
    // Only the PNG signature is tested; bytes that start any other way are labelled JPEG. The hex
    // escape ends after 89 because P is not a hex digit.
    const char* type = bytes.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(type)) + QString::fromLatin1(bytes.toBase64());
}
} // namespace

// Keeps one address per entry, so an entry without bytes still holds its place and the thumbnail
// numbers from stripTiles stay valid as indexes. A value that is not a list gives an empty result.
QStringList pictureAddresses(const Value& list)
{
    QStringList addresses;
    if (const Value::List* entries = list.asList())
        for (const Value& entry : *entries)
            addresses << (entry.asBytes() ? imageAddress(*entry.asBytes()) : QString());
    return addresses;
}

// chooseSpeed takes an index into this array and currentSpeedIndex returns one. Index 1, normal
// speed, is also the fallback there, so reordering the values changes what the fallback means.
const std::array<double, 4> MovieEditorScreen::speeds { 0.5, 1.0, 1.5, 2.0 };

MovieEditorScreen::MovieEditorScreen(MovieEditorServices services, MovieEditorRequest request, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_request(std::move(request))
    , m_tiles(new CutTileModel(this))
{
    // The tiles depend on the edit, playhead, pictures, zoom and strip width, so each of these
    // signals rebuilds them. Code that changes one of those inputs has to emit one of the four or
    // the strip goes stale.
    for (auto changed : { &MovieEditorScreen::positionChanged, &MovieEditorScreen::editChanged,
             &MovieEditorScreen::thumbnailsChanged, &MovieEditorScreen::stateChanged })
        connect(this, changed, this, &MovieEditorScreen::refreshTiles);
}

MovieEditorScreen::~MovieEditorScreen()
{
    // Gone with the studio: let the player go without telling anyone.
    m_open = false;
    releasePlayer();
}

void MovieEditorScreen::releasePlayer()
{
    if (!m_player) return;
    // Disconnecting comes first, so that nothing the player reports while it is being let go
    // reaches _tick.
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_player->setVideoSink(nullptr);
    // Steps still queued hold the player until they have run; then it goes.
    m_player.reset();
}

// ---- state for the view

void MovieEditorScreen::setColorMode(bool colorMode)
{
    if (m_colorMode == colorMode) return;
    m_colorMode = colorMode;
    emit stateChanged();
}

QString MovieEditorScreen::timeText() const
{
    return QString::fromStdString(editorClock(m_position) + " / " + editorClock(length()));
}

QString MovieEditorScreen::fragmentText() const
{
    return reelwick::tr(QStringLiteral("Фрагмент {0} из {1}"), { int(m_index) + 1, cutCount() });
}

bool MovieEditorScreen::inside() const
{
    return m_edit && playheadInCut(*m_edit, m_index, m_position).inside;
}

bool MovieEditorScreen::currentMuted() const
{
    return m_edit && current().muted;
}

int MovieEditorScreen::currentSpeedIndex() const
{
    if (!m_edit) return 1;
    // Exact comparison works for speeds set by chooseSpeed, since they come from this same array.
    // A cut at another speed, say 1.25, is reported as index 1.
    const auto found = std::find(speeds.begin(), speeds.end(), current().speed);
    return found == speeds.end() ? 1 : int(found - speeds.begin());
}

// Builds every row afresh from the edit and leaves it to the model to find what changed. Without
// an edit the list is empty, which clears the strip.
void MovieEditorScreen::refreshTiles()
{
    std::vector<CutTileModel::Tile> rows;
    if (m_edit) {
        const auto tiles = stripTiles(*m_edit, m_stripWidth, m_zoom, int(m_thumbnails.size()), m_index, m_position);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            CutTileModel::Tile row;
            row.width = tiles[i].width;
            // A negative number stands for a place with no picture; it becomes an empty address so
            // the tile keeps its number of pictures.
            for (int thumbnail : tiles[i].thumbnails)
                row.pictures << (thumbnail >= 0 ? m_thumbnails[thumbnail] : QString());
            row.label = QStringLiteral(" %1 · %2 ").arg(i + 1).arg(QString::fromStdString(editorClock(tiles[i].played)));
            row.current = i == m_index;
            row.playheadX = tiles[i].playheadX;
            rows.push_back(std::move(row));
        }
    }
    m_tiles->update(std::move(rows));
}

void MovieEditorScreen::setStripWidth(double width)
{
    if (width <= 0 || width == m_stripWidth) return;
    m_stripWidth = width;
    // Besides notifying the property, this signal rebuilds the tiles for the new width through the
    // constructor's connection.
    emit positionChanged();
}

QStringList MovieEditorScreen::presetNames() const
{
    QStringList names;
    for (const GradePreset& preset : gradePresets)
        names << reelwick::tr(QString::fromUtf8(preset.name));
    return names;
}

// A preset counts as chosen only while the grade equals it exactly, so moving a slider off it
// gives -1, as does having no edit.
int MovieEditorScreen::presetIndex() const
{
    if (!m_edit) return -1;
    for (std::size_t i = 0; i < gradePresets.size(); ++i)
        if (gradePresets[i].grade == m_edit->grade()) return int(i);
    return -1;
}

QVariantList MovieEditorScreen::gradeValues() const
{
    const Grade grade = m_edit ? m_edit->grade() : Grade {};
    return { grade.light, grade.contrast, grade.saturation, grade.warmth };
}

QMatrix4x4 MovieEditorScreen::colorMatrix4() const
{
    return shaderColorMatrix(m_edit ? m_edit->grade() : Grade {});
}

QVector4D MovieEditorScreen::colorOffset() const
{
    return shaderColorOffset(m_edit ? m_edit->grade() : Grade {});
}

bool MovieEditorScreen::leavingIsFree() const
{
    // Until loading has set them, m_edit and m_saved are both null and compare equal, so leaving
    // during loading asks nothing.
    return !m_busy && !m_trimming && m_edit == m_saved;
}

// ---- opening and closing

void MovieEditorScreen::attachVideo(QVideoSink* sink)
{
    m_viewShown = true;
    // The sink is remembered because the view may attach before _load has made the player; _load
    // then passes it on. If the player already exists it gets the sink here.
    m_sink = sink;
    if (m_player) m_player->setVideoSink(sink);
}

void MovieEditorScreen::viewGone()
{
    m_viewShown = false;
    m_sink = nullptr;
    // An editor still open must survive its view, since showMovieEditor is waiting on it. That
    // function deletes it after closing when no view is left.
    if (!m_open) deleteLater();
}

QCoro::Task<> MovieEditorScreen::_load()
{
    // Cleared by Qt if the screen is deleted during a wait. It is tested before m_open, because
    // reading a member of a deleted screen would be invalid.
    QPointer<MovieEditorScreen> self(this);
    try {
        m_player = m_services.players();
        if (m_sink) m_player->setVideoSink(m_sink);
        co_await m_player->open(m_request.source);
        if (!self || !m_open) co_return;
        const std::int64_t duration = m_player->duration() / 1000;
        // A source shorter than one millisecond cannot hold a cut. The throw lands in the catch
        // below, which shows the opening message.
        if (duration < 1) throw FormatError("");
        const double fps = co_await sourceFps(m_services.messenger, m_request.source);
        if (!self || !m_open) co_return;
        m_fps = fps;
        m_edit = m_request.initialEdit ? m_request.initialEdit : MovieEdit::original(duration);
        m_saved = m_edit;
        emit editChanged();
        emit stateChanged();
        // Connected only once the edit exists. The seek that follows sets the player to the first
        // cut's speed and volume, and is awaited before the thumbnails are requested.
        connect(m_player.get(), &MoviePlayer::changed, this, &MovieEditorScreen::_tick);
        co_await _seek(0);
        if (!self || !m_open) co_return;
        const Value answer = co_await m_services.messenger.call(
            Side::Host, editorChannel, QStringLiteral("thumbnails"), Value(m_request.source));
        if (!self || !m_open) co_return;
        m_thumbnails = pictureAddresses(answer);
        emit thumbnailsChanged();
        emit positionChanged();
    } catch (const std::exception&) {
        if (self && m_open) {
            m_message = reelwick::tr(QString::fromUtf8(openFailed));
            emit stateChanged();
        }
    }
}

// The first call wins and later ones do nothing. m_open drops first so queued steps skip their
// work, and m_result is stored before finished is emitted because showMovieEditor reads it on
// waking.
void MovieEditorScreen::close(std::optional<MovieEditorResult> result)
{
    if (!m_open) return;
    m_open = false;
    m_result = std::move(result);
    releasePlayer();
    emit stateChanged();
    emit finished();
}

// ---- the playhead

void MovieEditorScreen::seekDetached(std::int64_t position, bool play)
{
    startDetached(_seek(position, play), "Seeking");
}

// Runs inside m_queue with its own copies of the arguments, so it needs the screen only where
// current() has confirmed it. A step overtaken before it starts does nothing; one overtaken midway
// still finishes its seek but does not start playback.
QCoro::Task<> MovieEditorScreen::seekStep(QPointer<MovieEditorScreen> self, std::shared_ptr<MoviePlayer> player,
    int token, CutRef cut, std::int64_t sourceTime, bool play)
{
    auto current = [&] { return self && self->m_open && self->m_seekToken == token; };
    if (!current() || !player) co_return;
    // The exception is held rather than left to escape, so the token is cleared on failure too.
    // Otherwise _tick would go on ignoring the player.
    std::exception_ptr failure;
    try {
        co_await player->pause();
        co_await player->setSpeed(cut->speed);
        co_await player->setVolume(cut->muted ? 0 : 1);
        co_await player->seek(sourceTime * 1000);
        if (current() && play) co_await player->play();
    } catch (...) {
        failure = std::current_exception();
    }
    // Zero means no seek is pending. Numbering then restarts at 1 without clashing, because the
    // queue is serial: when the newest step ends, all older ones have already run.
    if (current()) self->m_seekToken = 0;
    if (failure) std::rethrow_exception(failure);
}

namespace {
QCoro::Task<> catchSeekFailure(QPointer<MovieEditorScreen> self, QCoro::Task<> step,
    std::function<void()> failed)
{
    try {
        co_await step;
    } catch (const std::exception&) {
        // The failure callbacks use self without a check of their own, so this test must come
        // before the call.
        if (self && self->isOpen()) failed();
    }
}
} // namespace

// Not a coroutine itself: position, index and playing state change before it returns, and only the
// player's work is queued. The view therefore shows the target at once, and callers may drop the
// task through seekDetached or await it to know the player has settled.
QCoro::Task<> MovieEditorScreen::_seek(std::int64_t position, bool play)
{
    // A lambda coroutine without captures gives callers a finished task to await; there is nothing
    // to seek before loading.
    if (!m_edit) return []() -> QCoro::Task<> { co_return; }();
    const std::int64_t q = std::clamp<std::int64_t>(position, 0, m_edit->length());
    const auto [cutIndex, sourceTime] = m_edit->locate(q);
    const CutRef cut = m_edit->cuts().at(cutIndex);
    // Taking a new token turns every seek still waiting in the queue into a no-op, so quick
    // scrubbing does not replay each stop.
    const int token = ++m_seekToken;
    m_position = q;
    m_index = cutIndex;
    m_playing = play;
    emit positionChanged();
    emit stateChanged();
    QPointer<MovieEditorScreen> self(this);
    auto player = m_player;
    const std::int64_t time = sourceTime;
    QCoro::Task<> step = m_queue.append(
        [self, player, token, cut, time, play] { return seekStep(self, player, token, cut, time, play); });
    std::function<void()> failed = [self] {
        self->m_playing = false;
        self->m_message = reelwick::tr(QString::fromUtf8(openFailed));
        emit self->stateChanged();
    };
    return catchSeekFailure(self, std::move(step), std::move(failed));
}

void MovieEditorScreen::_tick()
{
    // While a seek is pending the player still reports the old place, which would pull the
    // playhead back from the target that _seek has already shown.
    if (!m_edit || !m_playing || m_seekToken != 0 || !m_open || !m_player) return;
    const Cut& cut = current();
    const std::int64_t reached = m_player->position() / 1000;
    // The player runs through the source and knows nothing of cuts, so the jump to the next one is
    // made here. After the last cut the seek goes to the end without play, which stops playback.
    if (reached >= cut.b || m_player->reachedEnd()) {
        if (m_index + 1 < m_edit->cuts().size())
            seekDetached(m_edit->startOf(m_index + 1), true);
        else
            seekDetached(m_edit->length());
        return;
    }
    // Source time becomes played time by dividing by the speed. For a cut from 2000 to 6000 at
    // speed 2, a player at 5000 has played 1500; if the cut starts at 3000 in the edit, the
    // position is 4500.
    const std::int64_t played = std::clamp<std::int64_t>(
        std::llround(double(reached - cut.a) / cut.speed), 0, cut.playedLength());
    const std::int64_t position = m_edit->startOf(m_index) + played;
    if (position == m_position) return;
    m_position = position;
    emit positionChanged();
}

QCoro::Task<> MovieEditorScreen::edgeStep(
    QPointer<MovieEditorScreen> self, std::shared_ptr<MoviePlayer> player, int token, std::int64_t sourceTime)
{
    // Previews have their own token, so during a drag only the newest waiting one seeks. Ending
    // the trim also drops those still queued.
    if (!self || !self->m_open || !self->m_trimming || self->m_edgeToken != token || !player) co_return;
    co_await player->seek(sourceTime * 1000);
}

// Moves the player's picture only. m_position stays where it was, which is why _finishTrim has to
// seek back when the bounds did not change.
void MovieEditorScreen::_previewEdge(std::int64_t sourceTime)
{
    const int token = ++m_edgeToken;
    QPointer<MovieEditorScreen> self(this);
    auto player = m_player;
    QCoro::Task<> step
        = m_queue.append([self, player, token, sourceTime] { return edgeStep(self, player, token, sourceTime); });
    std::function<void()> failed = [self] {
        self->m_message = reelwick::tr(QString::fromUtf8(openFailed));
        emit self->stateChanged();
    };
    startDetached(catchSeekFailure(self, std::move(step), std::move(failed)), "Previewing an edge");
}

// ---- edits and history

void MovieEditorScreen::_remember()
{
    // Has to run while m_edit is still the old edit, so before the new one is assigned.
    m_history.record(m_edit);
}

// The common path for changes to the cuts: one undo step, then a seek without play to the start of
// the cut at index, so an edit also pauses playback. A null edit changes nothing and leaves no
// undo step.
void MovieEditorScreen::_change(MovieEditRef edit, std::int64_t index)
{
    if (!edit) return;
    _remember();
    m_edit = std::move(edit);
    emit editChanged();
    // The index is clamped because the new edit can be shorter: removing cut 2 of cuts 0 to 2
    // leaves 1 as the last, and that one is selected. The range is valid only while the edit has
    // at least one cut.
    const std::int64_t last = std::int64_t(m_edit->cuts().size()) - 1;
    seekDetached(m_edit->startOf(std::size_t(std::clamp<std::int64_t>(index, 0, last))));
}

void MovieEditorScreen::_history(bool undo)
{
    if (!m_edit) return;
    std::optional<MovieEditRef> step = undo ? m_history.undo(m_edit) : m_history.redo(m_edit);
    if (!step) return;
    m_edit = std::move(*step);
    emit editChanged();
    // The restored edit may be shorter than the playhead's place: position 9000 in an edit of 6000
    // becomes 6000.
    seekDetached(std::clamp<std::int64_t>(m_position, 0, m_edit->length()));
}

void MovieEditorScreen::_color(const Grade& grade, bool remember)
{
    if (!m_edit) return;
    if (remember) _remember();
    m_edit = m_edit->withGrade(grade);
    emit editChanged();
}

// ---- trimming

void MovieEditorScreen::_showTrim()
{
    if (!editable()) return;
    // Seeking to the same place without play pauses the player, so _tick stays quiet while the
    // edge previews move it.
    seekDetached(m_position);
    const CutRef cut = m_edit->cuts().at(m_index);
    // Identifies this opening of the panel, so pictures that arrive late for an earlier trim are
    // not put into a new one.
    const int token = ++m_trimToken;
    m_trimming = true;
    QPointer<MovieEditorScreen> self(this);
    TrimPanel::Callbacks callbacks {
        [self](std::int64_t time) {
            if (self) self->_previewEdge(time);
        },
        [self] {
            if (self) self->_finishTrim();
        },
        [self](std::int64_t a, std::int64_t b) {
            if (self) self->_finishTrim(std::pair { a, b });
        },
    };
    m_trim = new TrimPanel(cut, m_edit->duration(), m_fps, m_thumbnails, std::move(callbacks), this);
    emit stateChanged();
    _previewEdge(cut->a);
    startDetached(_loadEdgeThumbnails(token, cut), "Loading the pictures of a cut");
}

QCoro::Task<> MovieEditorScreen::_loadEdgeThumbnails(int trimToken, CutRef cut)
{
    QPointer<MovieEditorScreen> self(this);
    // Read before the first wait, while the screen certainly exists. A cut without source limits
    // asks for the whole source, from 0 to its duration.
    Value::Map range { { QStringLiteral("path"), Value(m_request.source) },
        { QStringLiteral("start"), Value(cut->sourceMin.value_or(0)) },
        { QStringLiteral("end"), Value(cut->sourceMax.value_or(m_edit->duration())) } };
    Value answer;
    try {
        answer = co_await m_services.messenger.call(
            Side::Host, editorChannel, QStringLiteral("shotThumbnails"), Value(std::move(range)));
    } catch (const PlatformError&) {
        co_return; // the panel shows the whole source's pictures
    } catch (const NotImplementedError&) {
        co_return;
    }
    if (!self || !m_open || !m_trimming || m_trimToken != trimToken || answer.isNull() || !m_trim) co_return;
    m_trim->setEdgeThumbnails(pictureAddresses(answer));
}

// Without bounds the trim is cancelled. The panel calls this from its own callbacks, so it is
// deleted later rather than at once, while its code is still running.
void MovieEditorScreen::_finishTrim(std::optional<std::pair<std::int64_t, std::int64_t>> bounds)
{
    if (!m_trimming) return;
    ++m_edgeToken;
    m_trimming = false;
    if (m_trim) m_trim->deleteLater();
    m_trim = nullptr;
    emit stateChanged();
    const Cut& cut = current();
    // Unchanged bounds take the other branch, so confirming without moving an edge adds no undo
    // step.
    if (bounds && (bounds->first != cut.a || bounds->second != cut.b))
        _change(m_edit->replace(m_index, { cut.withValues(bounds->first, bounds->second) }), std::int64_t(m_index));
    else
        seekDetached(m_position);
}

// ---- the ways out

QCoro::Task<> MovieEditorScreen::_apply()
{
    QPointer<MovieEditorScreen> self(this);
    // Awaiting the seek pauses the player and lets the queue reach this step before the edit is
    // handed over or stored.
    co_await _seek(m_position);
    if (!self || !m_open || !m_edit) co_return;
    m_busy = true;
    m_message.clear();
    emit stateChanged();
    const MovieEditRef edit = m_edit;
    if (m_request.returnEdit) {
        close(MovieEditorResult { true, edit });
        co_return;
    }
    try {
        // This copy lives in the coroutine's frame, so apply does not run on a member of a screen
        // that may be deleted meanwhile.
        const EditFiles files = m_request.files;
        co_await files.apply(m_services.messenger, edit, m_request.source);
        if (self && m_open) close(MovieEditorResult { true, edit });
    } catch (const std::exception&) {
        if (self && m_open) {
            m_busy = false;
            m_message = reelwick::tr(QString::fromUtf8(applyFailed));
            emit stateChanged();
        }
    }
}

QCoro::Task<> MovieEditorScreen::_back()
{
    // m_asking keeps a second press of back from opening another question while the first is
    // unanswered.
    if (m_asking || m_busy || !m_open) co_return;
    if (m_trimming) {
        _finishTrim();
        co_return;
    }
    QPointer<MovieEditorScreen> self(this);
    m_asking = true;
    const QStringList buttons { reelwick::tr(QStringLiteral("Продолжить монтаж")),
        reelwick::tr(QStringLiteral("Выйти без сохранения")), reelwick::tr(QStringLiteral("Сохранить")) };
    // A named title: g++ 12 destroys temporaries of a co_await expression twice.
    const QString title = reelwick::tr(QStringLiteral("Сохранить изменения?"));
    const std::optional<int> answer = co_await m_services.dialogs.askQuestion(title, buttons, 2);
    if (!self) co_return;
    // The answer is the button's index: 0 continues, 1 leaves without saving, 2 applies. A
    // question dismissed without an answer counts as 0.
    if (!m_open || !answer || *answer == 0) {
        m_asking = false;
        co_return;
    }
    try {
        if (*answer == 2)
            co_await _apply();
        else
            close(std::nullopt);
    } catch (...) {
        if (self) m_asking = false;
        throw;
    }
    if (self) m_asking = false;
}

QCoro::Task<> MovieEditorScreen::_export()
{
    if (!editable()) co_return;
    QPointer<MovieEditorScreen> self(this);
    co_await _seek(m_position);
    if (!self || !m_open) co_return;
    m_busy = true;
    m_message.clear();
    emit stateChanged();
    QString folder;
    try {
        folder = projectTemp();
        const QString name = QFileInfo(m_request.source).completeBaseName();
        const EditTimeline timeline = co_await fromMovie(
            m_services.messenger, name, m_request.source, m_edit, folder, Destination::native);
        if (self && m_open) {
            const bool rendered = co_await showRender(
                m_services.navigator, timeline, m_services.messenger, m_services.runner, m_services.panels);
            if (self && m_open && rendered)
                m_services.notices.show(reelwick::tr(QStringLiteral("Видео сохранено.")), 4000);
        }
    } catch (const std::exception& failure) {
        if (self && m_open) m_message = readableError(failure);
    }
    // Runs after success and failure alike, and before the check on self, so the temporary folder
    // goes even when the screen has closed. The empty test matters when projectTemp throws: QDir
    // with an empty path means the working directory.
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
    if (!self || !m_open) co_return;
    m_busy = false;
    emit stateChanged();
}

// ---- controls

void MovieEditorScreen::togglePlay()
{
    if (!m_edit || m_busy || m_trimming) return;
    // At the very end there is nothing left to play, so play starts over from 0.
    const std::int64_t from = m_position == m_edit->length() ? 0 : m_position;
    seekDetached(from, !m_playing);
}

void MovieEditorScreen::seekTo(double position)
{
    if (!m_edit || m_busy || m_trimming) return;
    seekDetached(std::llround(position));
}

void MovieEditorScreen::stepFrame(int frames)
{
    if (!m_edit || m_busy || m_trimming) return;
    // One source frame in edit time: 25 fps at speed 2 gives 1000 / 25 / 2 = 20 ms. The lower
    // limits avoid dividing by a zero rate and keep a step at 1 ms or more; _seek clamps the
    // result to the edit.
    const double frame = 1000.0 / std::max(1.0, m_fps) / current().speed;
    seekDetached(m_position + std::llround(frames * std::max(1.0, frame)));
}

void MovieEditorScreen::previousCut()
{
    // m_index is unsigned, so the test for at least 1 must come before the subtraction, which
    // would wrap at 0.
    if (editable() && m_index >= 1) seekDetached(m_edit->startOf(m_index - 1));
}

void MovieEditorScreen::nextCut()
{
    if (editable() && m_index + 1 < m_edit->cuts().size()) seekDetached(m_edit->startOf(m_index + 1));
}

void MovieEditorScreen::tapTile(int index, double x, double width)
{
    if (!editable() || index < 0 || std::size_t(index) >= m_edit->cuts().size()) return;
    seekDetached(tapPosition(*m_edit, std::size_t(index), x, width));
}

void MovieEditorScreen::pauseForDrag()
{
    // A seek to the present position without play serves as pause.
    if (editable() && m_playing) seekDetached(m_position);
}

void MovieEditorScreen::moveCut(int from, int to)
{
    if (!editable() || from == to || from < 0 || std::size_t(from) >= m_edit->cuts().size()) return;
    if (auto moved = m_edit->move(std::size_t(from), to)) _change(*moved, to);
}

void MovieEditorScreen::split()
{
    if (!editable() || !inside()) return;
    const PlayheadInCut at = playheadInCut(*m_edit, m_index, m_position);
    // Selects the second part, which begins at the split.
    if (auto parts = m_edit->split(m_index, at.sourceTime)) _change(*parts, std::int64_t(m_index) + 1);
}

void MovieEditorScreen::cutLeft()
{
    if (!editable() || !inside()) return;
    const PlayheadInCut at = playheadInCut(*m_edit, m_index, m_position);
    // The first value of withValues is the cut's start and the second its end; cutRight passes
    // nullopt for the start to change only the end.
    _change(m_edit->replace(m_index, { current().withValues(at.sourceTime) }), std::int64_t(m_index));
}

void MovieEditorScreen::cutRight()
{
    if (!editable() || !inside()) return;
    const PlayheadInCut at = playheadInCut(*m_edit, m_index, m_position);
    _change(m_edit->replace(m_index, { current().withValues(std::nullopt, at.sourceTime) }),
        std::int64_t(m_index));
}

void MovieEditorScreen::moveLeft()
{
    if (editable() && m_index >= 1) moveCut(int(m_index), int(m_index) - 1);
}

void MovieEditorScreen::moveRight()
{
    if (editable() && m_index + 1 < m_edit->cuts().size()) moveCut(int(m_index), int(m_index) + 1);
}

void MovieEditorScreen::duplicate()
{
    if (!editable()) return;
    const CutRef cut = m_edit->cuts().at(m_index);
    // The copy goes right after the original and becomes the current cut.
    _change(m_edit->replace(m_index, { cut, cut->withValues() }), std::int64_t(m_index) + 1);
}

void MovieEditorScreen::remove()
{
    // The last cut cannot be removed: current() and the clamp in _change both need one to exist.
    if (!editable() || m_edit->cuts().size() < 2) return;
    _change(m_edit->replace(m_index, {}), std::int64_t(m_index));
}

void MovieEditorScreen::toggleMute()
{
    if (!editable()) return;
    _change(m_edit->replace(m_index, { current().withValues(std::nullopt, std::nullopt, std::nullopt, !current().muted) }),
        std::int64_t(m_index));
}

void MovieEditorScreen::chooseSpeed(int speedIndex)
{
    if (!editable() || speedIndex < 0 || speedIndex >= int(speeds.size())) return;
    _change(m_edit->replace(m_index, { current().withValues(std::nullopt, std::nullopt, speeds[speedIndex]) }),
        std::int64_t(m_index));
}

void MovieEditorScreen::undo()
{
    if (editable()) _history(true);
}

void MovieEditorScreen::redo()
{
    if (editable()) _history(false);
}

void MovieEditorScreen::zoomIn()
{
    // Zoom doubles and halves between 1 and 8, giving the steps 1, 2, 4 and 8.
    if (m_zoom >= 8) return;
    m_zoom *= 2;
    emit stateChanged();
    emit positionChanged();
}

void MovieEditorScreen::zoomOut()
{
    if (m_zoom <= 1) return;
    m_zoom /= 2;
    emit stateChanged();
    emit positionChanged();
}

void MovieEditorScreen::choosePreset(int preset)
{
    if (!editable() || preset < 0 || std::size_t(preset) >= gradePresets.size()) return;
    _color(gradePresets[std::size_t(preset)].grade, true);
}

void MovieEditorScreen::beginGradeDrag()
{
    // The undo step comes with the first change: a slider pressed and let go without moving is none.
    if (editable()) m_gradeStepPending = true;
}

void MovieEditorScreen::setGradeField(const QString& field, double value)
{
    if (!editable()) return;
    Grade grade = m_edit->grade();
    const double v = std::clamp(value, -1.0, 1.0);
    if (field == QLatin1String("light"))
        grade.light = v;
    else if (field == QLatin1String("contrast"))
        grade.contrast = v;
    else if (field == QLatin1String("saturation"))
        grade.saturation = v;
    else if (field == QLatin1String("warmth"))
        grade.warmth = v;
    else
        return;
    // Returning before the flag is used keeps the undo step pending until the value really moves.
    if (grade == m_edit->grade()) return;
    // The exchange gives true once per drag. Dragging from 0 through 0.1 and 0.2 to 0.3 records
    // only the edit with 0, so a single undo takes back the whole drag.
    _color(grade, std::exchange(m_gradeStepPending, false));
}

void MovieEditorScreen::apply()
{
    if (editable()) startDetached(_apply(), "Applying the edit");
}

void MovieEditorScreen::exportVideo()
{
    startDetached(_export(), "Rendering the edit");
}

void MovieEditorScreen::leave()
{
    if (!m_open) return;
    // No edit together with a message means opening failed, and the caller is told so. This has to
    // come before the leavingIsFree test, which would also pass here and close without a result.
    if (!m_edit && !m_message.isEmpty())
        close(MovieEditorResult { false, nullptr, true });
    else if (leavingIsFree())
        close(std::nullopt);
    else
        startDetached(_back(), "Leaving the editor");
}

// ---- the page

QCoro::Task<MovieEditorResult> showMovieEditor(MovieEditorServices services, MovieEditorRequest request)
{
    // The navigator is the editor's parent, so both can disappear during the wait. Each has its
    // own guard, and an editor lost that way yields a default result.
    QPointer<Navigator> pages(&services.navigator);
    auto* editor = new MovieEditorScreen(services, std::move(request), &services.navigator);
    QPointer<MovieEditorScreen> alive(editor);
    const int page = services.navigator.push(
        QStringLiteral("movie-editor"), { { QStringLiteral("editor"), QVariant::fromValue(editor) } });
    startDetached(editor->_load(), "Opening the movie editor");
    // The editor may already have closed by the time _load returns here; waiting then would miss a
    // signal that has been emitted and never end.
    if (alive && editor->isOpen()) co_await qCoro(editor, &MovieEditorScreen::finished);
    MovieEditorResult result;
    if (alive && editor->result()) result = *editor->result();
    if (!pages) co_return result;
    pages->close(page);
    // The page's view lets go of the editor when it is gone; without a view it goes now.
    if (alive && !editor->viewShown()) editor->deleteLater();
    co_return result;
}

} // namespace reelwick
