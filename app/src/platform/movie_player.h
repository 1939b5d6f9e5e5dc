// The player the movie editor drives: every operation may take time and is awaited, so the editor can
// run them one after another. The studio's player plays through Qt Multimedia; tests give their own.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QVideoSink;

namespace reelwick {

class VideoPlayer;

class MoviePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Throws FormatError("Не удалось открыть видео.") for a file that cannot be played.
    virtual QCoro::Task<> open(QString file) = 0;
    virtual std::int64_t duration() const = 0; // microseconds
    virtual std::int64_t position() const = 0; // microseconds
    virtual bool reachedEnd() const = 0;
    virtual bool playing() const = 0;
    // Width over height of the picture; 0 when unknown.
    virtual double aspectRatio() const = 0;
    // Where the picture goes; may be set before or after opening.
    virtual void setVideoSink(QVideoSink* sink) = 0;

    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> play() = 0;
    // Finishes once the picture at the new position is shown (or could not be).
    virtual QCoro::Task<> seek(std::int64_t microseconds) = 0;
    virtual QCoro::Task<> setSpeed(double speed) = 0; // 0.5 to 2
    virtual QCoro::Task<> setVolume(double volume) = 0; // 0 to 1

signals:
    // Position, playback state or end of the media changed.
    void changed();
};

using PlayerFactory = std::function<std::shared_ptr<MoviePlayer>()>;

// The studio's player: Qt Multimedia.
class StudioPlayer : public MoviePlayer {
    Q_OBJECT
public:
    explicit StudioPlayer(QObject* parent = nullptr);
    ~StudioPlayer() override;

    QCoro::Task<> open(QString file) override;
    std::int64_t duration() const override;
    std::int64_t position() const override;
    bool reachedEnd() const override { return m_reachedEnd; }
    bool playing() const override;
    double aspectRatio() const override;
    void setVideoSink(QVideoSink* sink) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> play() override;
    QCoro::Task<> seek(std::int64_t microseconds) override;
    QCoro::Task<> setSpeed(double speed) override;
    QCoro::Task<> setVolume(double volume) override;

    // How many seeks reached the media engine (for measurements).
    int seeks() const { return m_seeks; }

private:
    void resumeWaiting();

    VideoPlayer* m_player;
    QPointer<QVideoSink> m_sink;
    bool m_reachedEnd = false;
    int m_seeks = 0;
    QHash<int, std::coroutine_handle<>> m_waiting;
    int m_lastWait = 0;
};

PlayerFactory studioPlayers();

} // namespace reelwick
