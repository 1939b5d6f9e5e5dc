// The video player of the studio: a local file, its duration and picture size once it is ready, and
// playback (position, seek, play, pause, speed 0.5 to 2, volume, reached-end and change notices).
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QMediaPlayer;
class QAudioOutput;
class QVideoSink;

namespace reelwick {

class VideoPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)

public:
    explicit VideoPlayer(QObject* parent = nullptr);
    ~VideoPlayer() override;

    // Opens a local file and waits until it can play; throws FormatError("Не удалось открыть видео.")
    // when it cannot.
    QCoro::Task<> open(QString file);

    std::int64_t duration() const; // microseconds
    QSize pictureSize() const;
    qint64 position() const; // milliseconds
    bool playing() const;

    void seek(qint64 milliseconds);
    void play();
    void pause();
    void setSpeed(double speed); // 0.5 to 2
    void setVolume(double volume); // 0 to 1
    QVideoSink* videoSink() const;
    void setVideoSink(QVideoSink* sink);

signals:
    void positionChanged();
    void playingChanged();
    void reachedEnd();

private:
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    bool m_loading = false;
    std::optional<qint64> m_pendingSeek; // asked for while loading
};

} // namespace reelwick
