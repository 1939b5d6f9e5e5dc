#include "platform/movie_player.h"

#include "platform/suspend.h"
#include "platform/video_player.h"

#include <QTimer>
#include <QVideoSink>

namespace reelwick {

namespace {
// A paused player shows the new picture within a frame or two; a source without pictures never does.
constexpr int seekSettleMs = 400;
} // namespace

StudioPlayer::StudioPlayer(QObject* parent)
    : MoviePlayer(parent)
    , m_player(new VideoPlayer(this))
{
    connect(m_player, &VideoPlayer::positionChanged, this, &MoviePlayer::changed);
    connect(m_player, &VideoPlayer::playingChanged, this, &MoviePlayer::changed);
    connect(m_player, &VideoPlayer::reachedEnd, this, [this] {
        m_reachedEnd = true;
        emit changed();
    });
}

StudioPlayer::~StudioPlayer()
{
    // Whoever waits for a seek goes on (and finds the screen gone) rather than waiting forever.
    resumeWaiting();
}

void StudioPlayer::resumeWaiting()
{
    const auto waiting = std::exchange(m_waiting, {});
    for (auto handle : waiting)
        handle.resume();
}

QCoro::Task<> StudioPlayer::open(QString file)
{
    co_await m_player->open(file);
}

std::int64_t StudioPlayer::duration() const
{
    return m_player->duration();
}

std::int64_t StudioPlayer::position() const
{
    return std::int64_t(m_player->position()) * 1000;
}

bool StudioPlayer::playing() const
{
    return m_player->playing();
}

double StudioPlayer::aspectRatio() const
{
    const QSize size = m_player->pictureSize();
    return size.height() > 0 ? double(size.width()) / size.height() : 0;
}

void StudioPlayer::setVideoSink(QVideoSink* sink)
{
    m_sink = sink;
    m_player->setVideoSink(sink);
}

QCoro::Task<> StudioPlayer::pause()
{
    m_player->pause();
    co_return;
}

QCoro::Task<> StudioPlayer::play()
{
    m_reachedEnd = false;
    m_player->play();
    co_return;
}

QCoro::Task<> StudioPlayer::seek(std::int64_t microseconds)
{
    ++m_seeks;
    m_reachedEnd = false;
    QPointer<StudioPlayer> self(this);
    // Waits for the next picture, or a short while when none comes. Each wait has its own number:
    // a late timer of an earlier seek must not end this one.
    const int wait = ++m_lastWait;
    QMetaObject::Connection shown;
    Suspend settled { [&](std::coroutine_handle<> waiting) {
        m_waiting.insert(wait, waiting);
        auto resume = [this, wait] {
            const auto handle = m_waiting.take(wait);
            if (handle) handle.resume();
        };
        if (m_sink) shown = connect(m_sink, &QVideoSink::videoFrameChanged, this, resume, Qt::QueuedConnection);
        QTimer::singleShot(seekSettleMs, this, resume);
        m_player->seek(microseconds / 1000);
    } };
    co_await settled;
    if (self) disconnect(shown);
}

QCoro::Task<> StudioPlayer::setSpeed(double speed)
{
    m_player->setSpeed(speed);
    co_return;
}

QCoro::Task<> StudioPlayer::setVolume(double volume)
{
    m_player->setVolume(volume);
    co_return;
}

PlayerFactory studioPlayers()
{
    return [] { return std::make_shared<StudioPlayer>(); };
}

} // namespace reelwick
