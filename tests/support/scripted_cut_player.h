// A player of the whole cut that does what it is told at once and logs it, for tests of the project
// screen's viewer rules. Seeks may be held back to play a slow engine.
#pragma once

#include "held_calls.h"
#include "playback/cut_player.h"

#include <QRegularExpression>
#include <QStringList>

namespace reelwick::testing {

class ScriptedCutPlayer : public CutPlayer {
public:
    PlaybackPlan plan;
    std::int64_t positionUs = 0;
    bool isPlaying = false;
    double playRate = 1;
    bool holdSeeks = false; // a seek waits until release()
    QStringList log;

    QCoro::Task<> load(PlaybackPlan loaded) override
    {
        plan = std::move(loaded);
        log << QString("load %1").arg(plan.duration / 1000);
        co_return;
    }
    std::int64_t position() const override { return positionUs; }
    std::int64_t duration() const override { return plan.duration; }
    bool playing() const override { return isPlaying; }
    double rate() const override { return isPlaying ? playRate : 0; }
    bool playsBackwards() const override { return false; }
    void setVideoSink(QVideoSink*) override { }
    QCoro::Task<> play(double rate) override
    {
        log << QString("play %1").arg(rate);
        isPlaying = true;
        playRate = rate;
        emit changed();
        co_return;
    }
    QCoro::Task<> pause() override
    {
        log << "pause";
        isPlaying = false;
        emit changed();
        co_return;
    }
    QCoro::Task<> seek(std::int64_t microseconds) override
    {
        log << QString("seek %1").arg(microseconds / 1000);
        positionUs = microseconds;
        if (!holdSeeks) co_return;
        Suspend held = m_held.hold();
        co_await held;
    }

    void release() { m_held.release(); }
    // The engine reports a new position; `end`: it reached the end and stopped.
    void report(std::int64_t milliseconds, bool end = false)
    {
        positionUs = milliseconds * 1000;
        if (end) isPlaying = false;
        emit changed();
    }
    int seeks() const { return int(log.filter(QRegularExpression("^seek")).size()); }

private:
    HeldCalls m_held;
};

} // namespace reelwick::testing
