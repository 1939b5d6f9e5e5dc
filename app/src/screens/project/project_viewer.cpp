/*
 * Keeps one playhead and one player, made on the first load, in step with a timeline that changes
 * under them. scheduleLoad marks the plan stale, and load rebuilds it until no further edit has
 * come in. setPlayhead moves both playhead and picture, while the player's own progress comes back
 * through showPlayhead, which never seeks, so the two do not chase each other. Coroutines hold the
 * player by shared_ptr and check the viewer through a QPointer after waiting, because either can
 * go away meanwhile.
 */
#include "screens/project/project_viewer.h"

#include "platform/detached.h"
#include "playback/playback_plan.h"

#include <QTimer>
#include <QVideoSink>
#include <algorithm>

namespace reelwick {

ProjectViewer::ProjectViewer(CutPlayerFactory players, TimelineSource timeline, QObject* parent)
    : QObject(parent)
    , m_players(std::move(players))
    , m_timeline(std::move(timeline))
{
}

void ProjectViewer::close()
{
    // Set before the release so that a load still running or queued cannot make a new player.
    m_closed = true;
    release();
}

void ProjectViewer::release()
{
    if (!m_player) return;
    // The local reference keeps the player alive until its signals and video output are detached,
    // while the member is already empty for anyone who looks.
    std::shared_ptr<CutPlayer> released = std::move(m_player);
    m_player.reset();
    disconnect(released.get(), nullptr, this, nullptr);
    released->setVideoSink(nullptr);
    m_ready = false;
}

void ProjectViewer::scheduleLoad()
{
    if (m_closed || !m_timeline()) return;
    // Marked before the `m_loading` test, so a load already under way goes round once more and no
    // second one starts.
    m_stale = true;
    if (m_loading) return;
    m_loading = true;
    // Several edits in one turn of the loop become one load.
    QTimer::singleShot(0, this, [this] { startDetached(load(), "Preparing the viewer"); });
}

QCoro::Task<> ProjectViewer::load()
{
    QPointer<ProjectViewer> self(this);
    if (!m_player && !m_closed) {
        m_player = m_players();
        // An output attached before there was a player was only remembered; it is handed over
        // here.
        if (m_sink) m_player->setVideoSink(m_sink);
        CutPlayer* player = m_player.get();
        connect(player, &CutPlayer::changed, this, [this, player] {
            // A signal from a player that has since been let go must not move the playhead.
            if (player != m_player.get()) return;
            // While it plays, the playhead is where the picture is.
            if (player->playing() || m_wasPlaying) showPlayhead(player->position());
            // Updated after its use above: the signal that reports a stop still finds it true, so
            // the final position reaches the playhead. Later signals while paused do not move it.
            m_wasPlaying = player->playing();
            emit playingChanged();
        });
    }
    while (self && !m_closed && m_player && m_timeline() && m_stale) {
        // Cleared before the plan is built, so an edit made during either wait below sets it again
        // and the loop repeats.
        m_stale = false;
        std::shared_ptr<CutPlayer> held = m_player;
        PlaybackPlan plan = playbackPlan(*m_timeline());
        // A cut that got shorter takes the playhead back to its new end.
        if (m_playhead > plan.duration) showPlayhead(plan.duration);
        // A paused player is brought to the playhead; one that is playing keeps its own position.
        if (held->position() != m_playhead && !held->playing()) co_await held->seek(m_playhead);
        if (!self) co_return;
        co_await held->load(std::move(plan));
        if (!self) co_return;
    }
    if (!self) co_return;
    m_loading = false;
    // `changed` goes out after the first load only; later reloads leave `m_ready` true and stay
    // quiet.
    if (m_player && !m_ready) {
        m_ready = true;
        emit changed();
    }
}

void ProjectViewer::showPlayhead(std::int64_t microseconds)
{
    const EditTimeline* timeline = m_timeline();
    // Without a timeline both bounds are 0. In a 10 s cut, 12 s becomes 10 s and -1 s becomes 0.
    const std::int64_t at = std::clamp<std::int64_t>(microseconds, 0, timeline ? timeline->duration() : 0);
    if (at == m_playhead) return;
    m_playhead = at;
    emit playheadChanged();
}

void ProjectViewer::setPlayhead(std::int64_t microseconds)
{
    const EditTimeline* timeline = m_timeline();
    const std::int64_t placed = std::clamp<std::int64_t>(microseconds, 0, timeline ? timeline->duration() : 0);
    // The viewer goes there too, whether or not the playhead moves (a paused player may lag it).
    seek(placed);
    showPlayhead(placed);
}

void ProjectViewer::stepPlayhead(int frames)
{
    const EditTimeline* timeline = m_timeline();
    if (!timeline) return;
    // Counting in frames drops any offset within a frame: from inside frame 10, a step of -1 lands
    // on the start of frame 9. At frame 0 it stays at 0; setPlayhead guards the far end.
    const std::int64_t frame = timeline->frame(m_playhead) + frames;
    setPlayhead(timeline->frameTime(std::max<std::int64_t>(0, frame)));
}

void ProjectViewer::playheadToEnd()
{
    if (const EditTimeline* timeline = m_timeline()) setPlayhead(timeline->duration());
}

void ProjectViewer::seek(std::int64_t microseconds)
{
    // Stored before the early return, because a seek loop already running reads it for its next
    // round.
    m_seekTarget = microseconds;
    if (m_seeking || !m_player) return;
    m_seeking = true;
    // The lambda captures nothing: parameters are kept in the coroutine's frame, whereas captures
    // would vanish with the temporary lambda at the first suspension.
    startDetached(
        [](QPointer<ProjectViewer> self, std::shared_ptr<CutPlayer> held) -> QCoro::Task<> {
            // Seeks asked for while one runs collapse into the newest.
            std::optional<std::int64_t> done;
            // `done` starts empty, so the first target always runs. If 2 s and 3 s are asked for
            // during a seek to 1 s, the next seek goes straight to 3 s.
            while (self && self->m_player == held && self->m_seekTarget != done) {
                done = self->m_seekTarget;
                co_await held->seek(*done);
            }
            if (self) self->m_seeking = false;
        }(this, m_player),
        "Showing the frame at the playhead");
}

QCoro::Task<> ProjectViewer::pause()
{
    if (!m_player) co_return;
    std::shared_ptr<CutPlayer> held = m_player;
    co_await held->pause();
}

QCoro::Task<> ProjectViewer::playPause()
{
    if (!ready()) co_return;
    std::shared_ptr<CutPlayer> held = m_player;
    if (held->playing()) {
        co_await held->pause();
        co_return;
    }
    co_await playFromPlayhead(1);
}

QCoro::Task<> ProjectViewer::playFromPlayhead(double rate)
{
    std::shared_ptr<CutPlayer> held = m_player;
    QPointer<ProjectViewer> self(this);
    const EditTimeline* timeline = m_timeline();
    if (!held || !timeline) co_return;
    // From the end, playing starts over.
    if (m_playhead >= timeline->duration()) showPlayhead(0);
    // A player already playing is not sought, so a change of speed goes on from the current
    // picture.
    if (!held->playing() && held->position() != m_playhead) co_await held->seek(m_playhead);
    if (!self || self->m_player != held) co_return;
    // Set before play starts, so that the player's first signal already moves the playhead.
    m_wasPlaying = true;
    co_await held->play(rate);
}

void ProjectViewer::shuttle(int direction)
{
    if (!ready()) return;
    std::shared_ptr<CutPlayer> held = m_player;
    if (direction == 0) {
        startDetached(held->pause(), "Pausing");
        return;
    }
    // Repeated presses give 1, 2, 4 and then 4 again; from pause or backwards play it starts at 1.
    if (direction > 0) {
        // Again while playing forwards: twice as fast, up to four times.
        const double rate = held->playing() && held->rate() > 0 ? std::min(held->rate() * 2, 4.0) : 1.0;
        startDetached(playFromPlayhead(rate), "Playing");
        return;
    }
    if (held->playsBackwards()) {
        // The rates are negative, so std::max is what stops the doubling at -4.
        const double rate = held->playing() && held->rate() < 0 ? std::max(held->rate() * 2, -4.0) : -1.0;
        startDetached(playFromPlayhead(rate), "Playing backwards");
        return;
    }
    // An engine that cannot play backwards steps back a frame.
    startDetached(
        [](QPointer<ProjectViewer> self, std::shared_ptr<CutPlayer> held) -> QCoro::Task<> {
            // The position is read before pausing and becomes the playhead, so the step back
            // counts from the picture on show.
            const std::int64_t at = held->position();
            co_await held->pause();
            if (!self || !self->m_timeline()) co_return;
            self->showPlayhead(at);
            self->stepPlayhead(-1);
        }(this, held),
        "Stepping back");
}

void ProjectViewer::attachVideo(QVideoSink* sink)
{
    // Remembered even without a player, for load to pass on later.
    m_sink = sink;
    if (m_player) m_player->setVideoSink(sink);
}

void ProjectViewer::detachVideo()
{
    if (m_player) m_player->setVideoSink(nullptr);
    m_sink = nullptr;
}

} // namespace reelwick
