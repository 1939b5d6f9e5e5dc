#include "platform/video_player.h"

#include "core/errors.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoSink>
#include <algorithm>
#include <coroutine>

namespace reelwick {

VideoPlayer::VideoPlayer(QObject* parent)
    : QObject(parent)
    , m_player(new QMediaPlayer(this))
    , m_audio(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audio);
    connect(m_player, &QMediaPlayer::positionChanged, this, &VideoPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &VideoPlayer::playingChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) emit reachedEnd();
    });
}

VideoPlayer::~VideoPlayer()
{
    m_player->stop();
}

namespace {
// Resumes once the player has loaded the media or failed to.
struct LoadAwaiter {
    QMediaPlayer* player;
    std::shared_ptr<bool> loaded = std::make_shared<bool>(false);

    static bool settled(QMediaPlayer::MediaStatus status)
    {
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
            || status == QMediaPlayer::InvalidMedia;
    }
    bool await_ready() const
    {
        *loaded = player->mediaStatus() == QMediaPlayer::LoadedMedia
            || player->mediaStatus() == QMediaPlayer::BufferedMedia;
        return settled(player->mediaStatus());
    }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto connections = std::make_shared<QList<QMetaObject::Connection>>();
        auto done = std::make_shared<bool>(false);
        // Both an error and an invalid status may already be on their way: resume once.
        auto finish = [waiting, connections, done, loaded = loaded](bool ok) {
            if (*done) return;
            *done = true;
            for (const auto& connection : *connections)
                QObject::disconnect(connection);
            *loaded = ok;
            waiting.resume();
        };
        connections->append(QObject::connect(
            player, &QMediaPlayer::mediaStatusChanged, player,
            [finish](QMediaPlayer::MediaStatus status) {
                if (settled(status)) finish(status != QMediaPlayer::InvalidMedia);
            },
            Qt::QueuedConnection));
        connections->append(QObject::connect(
            player, &QMediaPlayer::errorOccurred, player,
            [finish](QMediaPlayer::Error, const QString&) { finish(false); }, Qt::QueuedConnection));
    }
    bool await_resume() const { return *loaded; }
};
} // namespace

QCoro::Task<> VideoPlayer::open(QString file)
{
    m_loading = true;
    m_pendingSeek.reset();
    m_player->setSource(QUrl::fromLocalFile(file));
    LoadAwaiter loading { m_player };
    QPointer<VideoPlayer> self(this);
    const bool loaded = co_await loading;
    if (!self) co_return;
    m_loading = false;
    if (!loaded) throw FormatError("Не удалось открыть видео.");
    // A seek asked for while the media loaded is lost by the media engine: it is made now.
    if (const std::optional<qint64> pending = std::exchange(m_pendingSeek, std::nullopt)) seek(*pending);
}

std::int64_t VideoPlayer::duration() const
{
    return std::int64_t(m_player->duration()) * 1000;
}

QSize VideoPlayer::pictureSize() const
{
    const auto tracks = m_player->videoTracks();
    if (!tracks.isEmpty()) {
        QSize size = tracks.first().value(QMediaMetaData::Resolution).toSize();
        if (size.isValid()) return size;
    }
    return m_player->metaData().value(QMediaMetaData::Resolution).toSize();
}

qint64 VideoPlayer::position() const
{
    return m_pendingSeek.value_or(m_player->position());
}
bool VideoPlayer::playing() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}
void VideoPlayer::seek(qint64 milliseconds)
{
    if (m_loading) {
        m_pendingSeek = milliseconds;
        return;
    }
    m_player->setPosition(milliseconds);
}
void VideoPlayer::play()
{
    m_player->play();
}
void VideoPlayer::pause()
{
    if (m_player->playbackState() == QMediaPlayer::PausedState) return;
    m_player->pause();
}
void VideoPlayer::setSpeed(double speed)
{
    // A new rate costs the media engine a seek that holds up the caller: skip an unchanged one.
    const double rate = std::clamp(speed, 0.5, 2.0);
    if (m_player->playbackRate() == rate) return;
    m_player->setPlaybackRate(rate);
}
void VideoPlayer::setVolume(double volume)
{
    m_audio->setVolume(float(std::clamp(volume, 0.0, 1.0)));
}
QVideoSink* VideoPlayer::videoSink() const
{
    return m_player->videoSink();
}
void VideoPlayer::setVideoSink(QVideoSink* sink)
{
    m_player->setVideoSink(sink);
    // A paused player hands the picture it stands on only to the sink it had then: a view that
    // arrives later would stay black until the next seek. A seek to where it stands is ignored, so
    // it steps off by a millisecond and back, and the picture it lands on again is shown.
    if (sink && m_player->playbackState() == QMediaPlayer::PausedState) {
        const qint64 at = m_player->position();
        m_player->setPosition(at + 1);
        m_player->setPosition(at);
    }
}

} // namespace reelwick
