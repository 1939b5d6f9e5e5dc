#include "playback/engine_player.h"

#include "playback/engine_timeline.h"

#include "platform/suspend.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cstring>

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <ges/ges.h>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#pragma pop_macro("signals")

namespace reelwick {

namespace {

constexpr int settleLimitMs = 8000; // a state change or seek the engine never finishes is given up

bool engineReady()
{
    static const bool ready = [] {
        gst_init(nullptr, nullptr);
        return bool(ges_init());
    }();
    return ready;
}

// Copies the picture of an appsink's sample into a frame Qt can draw.
QVideoFrame videoFrame(GstSample* sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
    const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_RGBA8888));
    if (frame.map(QVideoFrame::WriteOnly)) {
        const int rowBytes = std::min(width * 4, frame.bytesPerLine(0));
        for (int y = 0; y < height; ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), map.data + y * stride, std::size_t(rowBytes));
        frame.unmap();
    }
    gst_buffer_unmap(buffer, &map);
    return frame;
}

// Where an appsink's pictures go: the player that built the pipeline, while it still plays that one.
struct FrameRoute {
    QPointer<EngineCutPlayer> player;
    std::shared_ptr<std::atomic<int>> generation;
    int built;

    void deliver(GstSample* sample) const
    {
        if (!sample) return;
        const QVideoFrame frame = videoFrame(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        const std::int64_t time
            = buffer && GST_BUFFER_PTS_IS_VALID(buffer) ? std::int64_t(GST_BUFFER_PTS(buffer) / 1000) : -1;
        gst_sample_unref(sample);
        if (generation->load() != built) return;
        QMetaObject::invokeMethod(
            player.data(),
            [player = player, generation = generation, built = built, frame, time] {
                if (player && generation->load() == built) player->showFrame(frame, time);
            },
            Qt::QueuedConnection);
    }
};

// Keeps a sink's running time counted from the latest seek. The engine's playback sink lines its
// streams up after a flush by the running time of any stream that has already started again; the
// picture's and the sound's compositions flush at different moments, so one stream could come out
// late by what the other had played meanwhile, for as long as it played. A segment's running time
// is by definition its distance from the place sought to, at the rate played.
using SeekOrigin = std::shared_ptr<std::atomic<GstClockTime>>;

GstPadProbeReturn countFromSeek(GstPad*, GstPadProbeInfo* info, gpointer origin)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const GstClockTime from = (*static_cast<SeekOrigin*>(origin))->load();
    if (segment->format != GST_FORMAT_TIME || segment->rate <= 0 || segment->time < from) return GST_PAD_PROBE_OK;
    const auto base = GstClockTime(double(segment->time - from) / segment->rate);
    if (base == segment->base) return GST_PAD_PROBE_OK;
    GstSegment kept;
    gst_segment_copy_into(segment, &kept);
    kept.base = base;
    GstEvent* replaced = gst_event_new_segment(&kept);
    gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replaced;
    return GST_PAD_PROBE_OK;
}

void watchSegments(GstElement* sink, const SeekOrigin& origin)
{
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (!pad) {
        qWarning() << "playback: a sink without an input";
        return;
    }
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, countFromSeek, new SeekOrigin(origin),
        [](gpointer data) { delete static_cast<SeekOrigin*>(data); });
    gst_object_unref(pad);
}

} // namespace

bool EngineCutPlayer::available() { return engineReady(); }

EngineCutPlayer::EngineCutPlayer(EngineOptions options, QObject* parent)
    : CutPlayer(parent)
    , m_options(std::move(options))
{
    engineReady();
    m_bus.setInterval(15);
    connect(&m_bus, &QTimer::timeout, this, &EngineCutPlayer::watchBus);
}

EngineCutPlayer::~EngineCutPlayer()
{
    teardown();
    for (auto& [file, asset] : m_assets)
        if (asset) gst_object_unref(asset);
    // Whoever waits goes on (and finds the screen gone) rather than waiting forever.
    resumeWaiting();
}

void EngineCutPlayer::teardown()
{
    ++*m_generation;
    m_bus.stop();
    m_readyAt.reset();
    m_seekNumber = 0;
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    m_pipeline = nullptr;
}

GESAsset* EngineCutPlayer::assetOf(const std::string& uri)
{
    const auto found = m_assets.find(uri);
    return found == m_assets.end() ? nullptr : found->second;
}

std::string EngineCutPlayer::colourPicture(std::uint32_t rgba, std::int64_t width, std::int64_t height)
{
    const QString file = m_colours.filePath(
        QStringLiteral("%1-%2x%3.png").arg(rgba >> 8, 6, 16, QLatin1Char('0')).arg(width).arg(height));
    if (!QFileInfo::exists(file)) {
        QImage picture(int(std::max<std::int64_t>(width, 2)), int(std::max<std::int64_t>(height, 2)), QImage::Format_RGB32);
        picture.fill(QColor(int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff)));
        if (!picture.save(file)) qWarning() << "playback: cannot make the picture of a colour";
    }
    return file.toStdString();
}

QCoro::Task<> EngineCutPlayer::load(PlaybackPlan plan)
{
    QPointer<EngineCutPlayer> self(this);
    // Reading what each new file holds takes the engine a moment: it is done away from the screen.
    std::vector<std::string> unknown;
    for (auto* clips : { &plan.pictures, &plan.backdrops })
        for (PlaybackClip& clip : *clips)
            if (clip.colour) clip.file = colourPicture(*clip.colour, plan.width, plan.height);
    auto wanted = [&](const PlaybackClip& clip) {
        const std::string uri = engineUri(clip);
        if (!m_assets.count(uri) && std::find(unknown.begin(), unknown.end(), uri) == unknown.end())
            unknown.push_back(uri);
    };
    for (const auto* clips : { &plan.pictures, &plan.backdrops })
        for (const PlaybackClip& clip : *clips)
            wanted(clip);
    for (const auto& layer : plan.sounds)
        for (const PlaybackClip& clip : layer)
            wanted(clip);
    if (!unknown.empty()) {
        // The engine reads them in the background and answers on the screen's thread (Qt runs the
        // GLib main loop the answers come through).
        struct Reading {
            std::size_t left;
            std::map<std::string, GESAsset*> found;
            std::coroutine_handle<> waiting;
        };
        auto reading = std::make_shared<Reading>(Reading { unknown.size(), {}, {} });
        Suspend wait { [&](std::coroutine_handle<> waiting) {
            reading->waiting = waiting;
            for (const std::string& uri : unknown) {
                struct Request {
                    std::shared_ptr<Reading> reading;
                    std::string uri;
                };
                ges_asset_request_async(GES_TYPE_URI_CLIP, uri.c_str(), nullptr,
                    [](GObject*, GAsyncResult* result, gpointer data) {
                        std::unique_ptr<Request> request(static_cast<Request*>(data));
                        GError* error = nullptr;
                        GESAsset* asset = ges_asset_request_finish(result, &error);
                        if (error) qWarning() << "playback: cannot read" << request->uri.c_str() << error->message;
                        g_clear_error(&error);
                        request->reading->found[request->uri] = asset;
                        if (--request->reading->left == 0 && request->reading->waiting)
                            std::exchange(request->reading->waiting, {}).resume();
                    },
                    new Request { reading, uri });
            }
        } };
        co_await wait;
        if (!self) {
            for (auto& [file, asset] : reading->found)
                if (asset) gst_object_unref(asset);
            co_return;
        }
        for (auto& [file, asset] : reading->found)
            m_assets[file] = asset;
    }
    const bool wasPlaying = m_playing;
    const double rate = m_rate;
    const std::int64_t at = std::clamp<std::int64_t>(position(), 0, std::max<std::int64_t>(plan.duration, 0));
    teardown();
    m_plan = std::move(plan);
    m_playing = false;
    m_position = at;
    build();
    if (!m_pipeline) {
        emit changed();
        co_return;
    }
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    co_await settle();
    if (!self || !m_pipeline) co_return;
    // A seek asked for meanwhile has moved the position on.
    co_await seek(m_position);
    if (!self) co_return;
    if (wasPlaying && at < m_plan.duration) co_await play(rate);
    emit changed();
}

void EngineCutPlayer::build()
{
    if (m_plan.duration <= 0 || m_plan.width <= 0 || m_plan.height <= 0) return;
    const auto [width, height] = previewSize(m_plan.width, m_plan.height, m_options.maxWidth, m_options.maxHeight);
    GESTimeline* timeline = engineTimeline(m_plan, width, height, [this](const std::string& uri) { return assetOf(uri); });

    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* rgba = gst_caps_from_string("video/x-raw,format=RGBA");
    g_object_set(sink, "caps", rgba, "sync", gboolean(m_options.sync), "max-buffers", 2, "qos", TRUE, nullptr);
    gst_caps_unref(rgba);
    // Pictures arrive on the engine's thread; each is copied and handed to the screen's thread,
    // and one from a pipeline that has since been replaced is dropped there.
    auto* route = new FrameRoute { this, m_generation, m_generation->load() };
    GstAppSinkCallbacks callbacks {};
    callbacks.new_preroll = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
        static_cast<FrameRoute*>(data)->deliver(gst_app_sink_pull_preroll(sink));
        return GST_FLOW_OK;
    };
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
        static_cast<FrameRoute*>(data)->deliver(gst_app_sink_pull_sample(sink));
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(
        GST_APP_SINK(sink), &callbacks, route, [](gpointer data) { delete static_cast<FrameRoute*>(data); });
    GError* error = nullptr;
    GstElement* speakers = gst_parse_bin_from_description(m_options.audioSink.toUtf8().constData(), TRUE, &error);
    if (error) qWarning() << "playback: no sound output:" << error->message;
    g_clear_error(&error);
    if (!speakers) speakers = gst_element_factory_make("fakesink", nullptr);
    m_seekOrigin->store(engineTime(m_position));
    watchSegments(sink, m_seekOrigin);
    watchSegments(speakers, m_seekOrigin);
    GESPipeline* pipeline = ges_pipeline_new();
    // The mixer's converter keeps the lateness it was told of in the shot before and drops the
    // first picture of every new shot for it; the sink's own lateness reports still pace decoding.
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(+[](GstBin*, GstBin* parent, GstElement* element, gpointer) {
        if (g_strcmp0(G_OBJECT_TYPE_NAME(parent), "GESSmartMixer") == 0
            && g_strcmp0(G_OBJECT_TYPE_NAME(element), "GstVideoConvert") == 0)
            g_object_set(element, "qos", FALSE, nullptr);
    }), nullptr);
    if (!ges_pipeline_set_timeline(pipeline, timeline)) {
        gst_object_unref(gst_object_ref_sink(sink));
        gst_object_unref(gst_object_ref_sink(speakers));
        gst_object_unref(pipeline);
        return;
    }
    ges_pipeline_preview_set_video_sink(pipeline, sink);
    ges_pipeline_preview_set_audio_sink(pipeline, speakers);
    m_pipeline = GST_ELEMENT(pipeline);
    m_bus.start();
}

void EngineCutPlayer::showFrame(const QVideoFrame& frame, std::int64_t time)
{
    ++m_framesShown;
    m_lastFrameTime = time;
    if (m_sink && frame.isValid()) m_sink->setVideoFrame(frame);
}

void EngineCutPlayer::setVideoSink(QVideoSink* sink) { m_sink = sink; }

std::int64_t EngineCutPlayer::position() const
{
    if (!m_playing || !m_pipeline) return m_position;
    gint64 at = 0;
    if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &at)) return m_position;
    return std::clamp<std::int64_t>(at / 1000, 0, m_plan.duration);
}

void EngineCutPlayer::watchBus()
{
    if (!m_pipeline) return;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    bool settled = false, ended = false;
    while (GstMessage* message = gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ASYNC_DONE:
            // One made before the latest seek tells of an earlier change, not of that seek.
            if (!m_seekNumber || gst_util_seqnum_compare(gst_message_get_seqnum(message), m_seekNumber) > 0)
                settled = true;
            break;
        case GST_MESSAGE_EOS:
            ended = true;
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            qWarning() << "playback:" << (error ? error->message : "engine error");
            g_clear_error(&error);
            settled = true;
            ended = m_playing;
            break;
        }
        default:
            break;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (ended && m_playing) {
        m_playing = false;
        m_position = m_plan.duration;
        m_readyAt.reset();
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    }
    if (settled) resumeWaiting();
    if (m_playing || ended) emit changed();
}

void EngineCutPlayer::resumeWaiting()
{
    const auto waiting = std::exchange(m_waiting, {});
    for (auto handle : waiting)
        handle.resume();
}

QCoro::Task<> EngineCutPlayer::settle()
{
    QPointer<EngineCutPlayer> self(this);
    QElapsedTimer clock;
    clock.start();
    while (m_pipeline && clock.elapsed() < settleLimitMs) {
        const int left = settleLimitMs - int(clock.elapsed());
        Suspend wait { [this, left](std::coroutine_handle<> waiting) {
            const int id = ++m_lastWait;
            m_waiting.insert(id, waiting);
            QTimer::singleShot(left, this, [this, id] {
                const auto handle = m_waiting.take(id);
                if (handle) handle.resume();
            });
        } };
        co_await wait;
        if (!self || !m_pipeline) co_return;
        // The engine takes a seek up on a thread of its own: a change it announced as done may be
        // an earlier one, while the pipeline is still on its way to the picture now asked for.
        if (gst_element_get_state(m_pipeline, nullptr, nullptr, 0) != GST_STATE_CHANGE_ASYNC) co_return;
    }
}

QCoro::Task<> EngineCutPlayer::seek(std::int64_t microseconds)
{
    const std::int64_t at = std::clamp<std::int64_t>(microseconds, 0, std::max<std::int64_t>(m_plan.duration, 0));
    m_position = at;
    if (!m_pipeline) co_return;
    QPointer<EngineCutPlayer> self(this);
    flushSeek(m_playing ? m_rate : 1, at);
    co_await settle();
    if (!self) co_return;
    // Paused and not asked elsewhere meanwhile: the pipeline holds the picture there, ready to play.
    if (m_pipeline && !m_playing && m_position == at) m_readyAt = at;
    emit changed();
}

void EngineCutPlayer::flushSeek(double rate, std::int64_t at)
{
    m_readyAt.reset();
    // To the cut's end, said outright: a seek that keeps the stop it had would keep the end of the
    // stretch the engine played before, which may lie before the new start.
    GstEvent* event = gst_event_new_seek(rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        GST_SEEK_TYPE_SET, engineTime(at), GST_SEEK_TYPE_SET, engineTime(m_plan.duration));
    m_seekNumber = gst_event_get_seqnum(event);
    m_seekOrigin->store(engineTime(at));
    gst_element_send_event(m_pipeline, event);
}

QCoro::Task<> EngineCutPlayer::play(double rate)
{
    if (!m_pipeline || rate <= 0 || (m_playing && rate == m_rate)) co_return;
    QPointer<EngineCutPlayer> self(this);
    // From where it is (at the end: from the start), at the new rate.
    const std::int64_t at = position();
    m_position = at >= m_plan.duration ? 0 : at;
    m_rate = rate;
    // Paused where it stands at the normal rate, it plays on from the picture it holds; another
    // place or rate takes a seek, which has to decode up to there first.
    const bool holdsPicture = m_readyAt == m_position && m_lastFrameTime >= 0
        && std::abs(m_lastFrameTime - m_position) < frameDuration();
    if (m_playing || rate != 1 || !holdsPicture) {
        flushSeek(rate, m_position);
        co_await settle();
        if (!self || !m_pipeline) co_return;
    }
    m_readyAt.reset();
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_playing = true;
    emit changed();
}

QCoro::Task<> EngineCutPlayer::pause()
{
    if (!m_pipeline || !m_playing) co_return;
    // Paused, the playhead is where the picture on screen is: the last one shown, not the clock,
    // which may already be a frame further on. The picture there is shown again once the engine
    // has settled, so no picture still on its way takes its place.
    const std::int64_t shown = m_lastFrameTime >= 0 ? std::min(m_lastFrameTime, m_plan.duration) : position();
    m_position = shown;
    m_playing = false;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    emit changed();
    // One change at a time: a seek sent while the engine is still pausing can be lost.
    QPointer<EngineCutPlayer> self(this);
    co_await settle();
    if (!self || m_playing || m_position != shown) co_return;
    co_await seek(shown);
}

std::int64_t EngineCutPlayer::frameDuration() const
{
    return m_plan.rateNum > 0 ? m_plan.rateDen * 1'000'000 / m_plan.rateNum : 40'000;
}

CutPlayerFactory engineCutPlayers()
{
    return [] { return std::make_shared<EngineCutPlayer>(); };
}

} // namespace reelwick
