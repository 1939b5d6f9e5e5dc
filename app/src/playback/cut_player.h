// The player of the whole cut: what the viewer shows and the speakers play for a timeline's plan.
// Every operation may take time and is awaited. The studio's player is the editing engine
// (`EngineCutPlayer`); tests of screens give their own.
#pragma once

#include "playback/playback_plan.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QVideoSink;

namespace reelwick {

class CutPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Plays `plan` from now on, at the same position (kept within the new cut) and in the same state.
    virtual QCoro::Task<> load(PlaybackPlan plan) = 0;
    virtual std::int64_t position() const = 0; // µs on the timeline
    virtual std::int64_t duration() const = 0; // µs
    virtual bool playing() const = 0;
    virtual double rate() const = 0; // while playing: 1, 2, 4; negative backwards
    // Whether `play` takes negative rates.
    virtual bool playsBackwards() const = 0;
    // Where the picture goes; may be set or changed at any time.
    virtual void setVideoSink(QVideoSink* sink) = 0;

    virtual QCoro::Task<> play(double rate) = 0;
    virtual QCoro::Task<> pause() = 0;
    // Finishes once the picture at the new position is shown (or could not be).
    virtual QCoro::Task<> seek(std::int64_t microseconds) = 0;

signals:
    // Position or playing state changed, or the end was reached.
    void changed();
};

using CutPlayerFactory = std::function<std::shared_ptr<CutPlayer>()>;

} // namespace reelwick
