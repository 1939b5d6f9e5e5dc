// The project screen's viewer: the whole cut played from the playhead. It keeps its player loaded
// with the timeline as it is edited, keeps the playhead (which follows the picture while the cut
// plays), and runs the transport: play and pause, J/K/L, frame steps, and seeks that collapse into
// the newest one asked for.
#pragma once

#include "model/timeline.h"
#include "playback/cut_player.h"

#include <QObject>
#include <QPointer>
#include <QVideoSink>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace reelwick {

class ProjectViewer : public QObject {
    Q_OBJECT
public:
    // The timeline being edited; null while there is none.
    using TimelineSource = std::function<const EditTimeline*()>;

    ProjectViewer(CutPlayerFactory players, TimelineSource timeline, QObject* parent = nullptr);

    // The player has the cut and can play.
    bool ready() const { return m_player && m_ready; }
    bool playing() const { return m_player && m_player->playing(); }
    CutPlayer* player() const { return m_player.get(); }

    std::int64_t playhead() const { return m_playhead; }
    // The playhead placed within the cut; the picture goes there too.
    void setPlayhead(std::int64_t microseconds);
    // Moves the playhead by whole frames of the timeline.
    void stepPlayhead(int frames);
    void playheadToEnd();

    // The timeline changed: the player gets the new cut once the current turn of edits is done.
    void scheduleLoad();
    QCoro::Task<> playPause();
    // J, K and L: backwards (or a frame back), pause, forwards (again: faster).
    void shuttle(int direction);
    QCoro::Task<> pause();

    // Where the picture goes; the page's video output while it shows.
    void attachVideo(QVideoSink* sink);
    void detachVideo();
    // The page's video output is gone with its view.
    void videoGone() { m_sink = nullptr; }
    // Lets go of the player for good: the screen is closing.
    void close();

signals:
    // The player became ready, or was let go of.
    void changed();
    void playingChanged();
    void playheadChanged();

private:
    QCoro::Task<> load();
    // Moves the playhead without moving the picture (it follows the picture while playing).
    void showPlayhead(std::int64_t microseconds);
    void seek(std::int64_t microseconds);
    QCoro::Task<> playFromPlayhead(double rate);
    void release();

    CutPlayerFactory m_players;
    TimelineSource m_timeline;
    std::shared_ptr<CutPlayer> m_player;
    QPointer<QVideoSink> m_sink;
    std::int64_t m_playhead = 0;
    bool m_closed = false;
    bool m_ready = false;
    bool m_stale = false;
    bool m_loading = false;
    bool m_wasPlaying = false;
    bool m_seeking = false;
    std::optional<std::int64_t> m_seekTarget;
};

} // namespace reelwick
