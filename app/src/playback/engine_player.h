// The studio's player of the whole cut, on GStreamer Editing Services: the engine plays the plan's
// timeline (engine_timeline.h), composes, mixes and keeps picture and sound together; the pictures
// go to a Qt video sink, where the grade is drawn over them.
#pragma once

#include "playback/cut_player.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <atomic>
#include <coroutine>
#include <map>
#include <optional>

typedef struct _GstElement GstElement;
typedef struct _GESAsset GESAsset;

namespace reelwick {

struct EngineOptions {
    // Where the sound goes, as a GStreamer bin description: the desktop's sound device (a silent
    // stand-in without one), or for measurements a file ("wavenc ! filesink location=…").
    QString audioSink = QStringLiteral("autoaudiosink");
    // The largest picture composed for the viewer; larger projects are scaled down, aspect kept.
    std::int64_t maxWidth = 1280, maxHeight = 720;
    bool sync = true; // false: as fast as the machine goes (measurements)
};

class EngineCutPlayer : public CutPlayer {
    Q_OBJECT
public:
    explicit EngineCutPlayer(EngineOptions options = {}, QObject* parent = nullptr);
    ~EngineCutPlayer() override;

    QCoro::Task<> load(PlaybackPlan plan) override;
    std::int64_t position() const override;
    std::int64_t duration() const override { return m_plan.duration; }
    bool playing() const override { return m_playing; }
    double rate() const override { return m_playing ? m_rate : 0; }
    bool playsBackwards() const override { return false; }
    void setVideoSink(QVideoSink* sink) override;
    QCoro::Task<> play(double rate) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(std::int64_t microseconds) override;

    // For measurements: pictures handed to the sink, and the time of the last one.
    int framesShown() const { return m_framesShown; }
    std::int64_t lastFrameTime() const { return m_lastFrameTime; }
    static bool available();
    // On the screen's thread: a picture of the pipeline playing now, at `time` µs of the cut.
    void showFrame(const QVideoFrame& frame, std::int64_t time);

private:
    QCoro::Task<> settle(); // until the pipeline has finished its state change or seek
    void watchBus();
    void resumeWaiting();
    void build();
    void teardown();
    // A flushing seek to `at` at `rate`; the picture there is shown once the engine settles.
    void flushSeek(double rate, std::int64_t at);
    GESAsset* assetOf(const std::string& uri);
    std::int64_t frameDuration() const; // µs

    EngineOptions m_options;
    PlaybackPlan m_plan;
    GstElement* m_pipeline = nullptr;
    std::map<std::string, GESAsset*> m_assets; // by address; those that could not be read map to null
    // A picture of a colour at the timeline's size, made once; its file.
    std::string colourPicture(std::uint32_t rgba, std::int64_t width, std::int64_t height);
    // Colours play as pictures of their colour at the timeline's size, made once in here.
    QTemporaryDir m_colours;
    QPointer<QVideoSink> m_sink;
    QTimer m_bus;
    bool m_playing = false;
    double m_rate = 1;
    std::int64_t m_position = 0; // while paused
    unsigned m_seekNumber = 0; // the latest seek's sequence number
    // Where the latest seek went (ns): the sinks count their running time from there.
    std::shared_ptr<std::atomic<std::uint64_t>> m_seekOrigin = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::optional<std::int64_t> m_readyAt; // paused there at the normal rate, the picture prerolled
    int m_framesShown = 0;
    std::int64_t m_lastFrameTime = -1;
    QHash<int, std::coroutine_handle<>> m_waiting;
    int m_lastWait = 0;
    // Counts the pipelines built: pictures of one that has been replaced are dropped.
    std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
};

CutPlayerFactory engineCutPlayers();

} // namespace reelwick
