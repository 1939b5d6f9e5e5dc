// A player that does what it is told at once and logs it, for tests of the movie editor's queue and
// playback rules. Seeks may be held back to play a slow media engine.
#pragma once

#include "core/errors.h"
#include "platform/movie_player.h"
#include "held_calls.h"

#include <QRegularExpression>
#include <QStringList>

namespace reelwick::testing {

class ScriptedPlayer : public MoviePlayer {
public:
    std::int64_t durationUs = 10'000'000;
    std::int64_t positionUs = 0;
    bool ended = false;
    bool failOpen = false;
    bool holdSeeks = false; // a seek waits until release()
    bool isPlaying = false;
    double aspect = 16.0 / 9;
    QStringList log;

    QCoro::Task<> open(QString) override
    {
        if (failOpen) throw FormatError("Не удалось открыть видео.");
        co_return;
    }
    std::int64_t duration() const override { return durationUs; }
    std::int64_t position() const override { return positionUs; }
    bool reachedEnd() const override { return ended; }
    bool playing() const override { return isPlaying; }
    double aspectRatio() const override { return aspect; }
    void setVideoSink(QVideoSink*) override { }
    QCoro::Task<> pause() override
    {
        log << "pause";
        isPlaying = false;
        co_return;
    }
    QCoro::Task<> play() override
    {
        log << "play";
        isPlaying = true;
        co_return;
    }
    QCoro::Task<> seek(std::int64_t microseconds) override
    {
        log << QString("seek %1").arg(microseconds / 1000);
        positionUs = microseconds;
        ended = false;
        if (!holdSeeks) co_return;
        Suspend held = m_held.hold();
        co_await held;
    }
    QCoro::Task<> setSpeed(double speed) override
    {
        log << QString("speed %1").arg(speed);
        co_return;
    }
    QCoro::Task<> setVolume(double volume) override
    {
        log << QString("volume %1").arg(volume);
        co_return;
    }

    void release() { m_held.release(); }
    // The media engine reports a new position (and whether it reached the end).
    void report(std::int64_t milliseconds, bool end = false)
    {
        positionUs = milliseconds * 1000;
        ended = end;
        emit changed();
    }
    int seeks() const { return int(log.filter(QRegularExpression("^seek")).size()); }

private:
    HeldCalls m_held;
};

} // namespace reelwick::testing
