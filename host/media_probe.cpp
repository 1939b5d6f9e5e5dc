/*
 * Opens a media file, picks its first real video stream and reads from it either the frame rate or
 * a row of small JPEG pictures. For pictures, previewTimes spreads the moments over the range, and
 * one PreviewDecoder serves them all: it seeks, decodes forward to the wanted frame, scales it and
 * turns it upright. Failures travel as empty optionals, so one missing picture does not cost the
 * others. The decoder borrows the opened input, which must outlive it.
 */
#include "media_probe.h"

#include "media_input.h"

#include <QBuffer>
#include <QImage>
#include <QTransform>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace reelwick::host {

namespace {

// Skips attached pictures, such as the cover art of a music file, which FFmpeg also lists as video
// streams. Returns -1 when no stream is left.
int firstVideoStream(AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(context->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    return -1;
}

// FFmpeg's free functions take the address of a pointer and set it to null. The deleters hand them
// their own parameter, which is enough because unique_ptr drops its copy anyway.
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// The clockwise rotation the stream's display matrix asks for, in degrees (0, 90, 180, 270).
int rotationOf(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit values; missing or shorter data counts as no rotation.
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    // FFmpeg reports the angle counterclockwise, so the sign is flipped. A reported 90 becomes
    // -90, stays -90 after rounding to quarter turns, and is returned as 270.
    double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    int rounded = int(std::lround(angle / 90.0)) * 90 % 360;
    return rounded < 0 ? rounded + 360 : rounded;
}

// Decodes single pictures from one stream, reusing the codec between calls. If the codec cannot be
// set up, m_codec stays null and pictureAt returns nothing.
class PreviewDecoder {
public:
    explicit PreviewDecoder(AVFormatContext* input, int stream)
        : m_input(input)
        , m_stream(input->streams[stream])
    {
        const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
        if (!codec) return;
        m_codec.reset(avcodec_alloc_context3(codec));
        // Reaching an exact frame decodes from the key frame before it: use every core.
        m_codec->thread_count = 0;
        if (avcodec_parameters_to_context(m_codec.get(), m_stream->codecpar) < 0
            || avcodec_open2(m_codec.get(), codec, nullptr) < 0) {
            m_codec.reset();
            return;
        }
        m_rotation = rotationOf(m_stream);
    }

    // The frame shown at `ms`: the last one that starts at or before it (the first one when none does).
    std::optional<QImage> pictureAt(double ms)
    {
        if (!m_codec) return std::nullopt;
        const AVRational base = m_stream->time_base;
        const std::int64_t start = m_stream->start_time == AV_NOPTS_VALUE ? 0 : m_stream->start_time;
        // Converts milliseconds to ticks of the stream's time base, counted from the stream's own
        // start. With a base of 1/90000 and a start of 0, 1500 ms gives 135000.
        const std::int64_t target = start + std::int64_t(std::floor(ms / 1000.0 * base.den / base.num));
        // The backward flag lands on a key frame at or before the target, from which decoding can
        // run forward to the exact frame.
        if (av_seek_frame(m_input, m_stream->index, target, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
        // Drops frames left over from the previous time and also ends a drain, so the same codec
        // can be fed again.
        avcodec_flush_buffers(m_codec.get());

        std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        std::unique_ptr<AVFrame, FrameFreer> chosen;
        bool draining = false;
        for (;;) {
            int received = avcodec_receive_frame(m_codec.get(), frame.get());
            if (received == 0) {
                std::int64_t pts = frame->best_effort_timestamp;
                // With frames at 0, 40 and 80 and a target of 70, 40 replaces 0 and then 80 ends
                // the loop, leaving 40. Without a chosen frame the test is skipped, so the first
                // frame is kept even if it starts late.
                if (chosen && pts != AV_NOPTS_VALUE && pts > target) break;
                chosen.reset(av_frame_clone(frame.get()));
                av_frame_unref(frame.get());
                // An exact hit needs no look at the following frame.
                if (pts != AV_NOPTS_VALUE && pts == target) break;
                continue;
            }
            if (received == AVERROR_EOF) break;
            if (received != AVERROR(EAGAIN)) return std::nullopt;
            // A decoder that wants more input after the drain began has nothing further to give;
            // going on would loop forever.
            if (draining) break;
            int read = av_read_frame(m_input, packet.get());
            if (read < 0) {
                // The null packet makes the decoder hand out the frames it still holds, without
                // which a time near the end could miss its picture.
                avcodec_send_packet(m_codec.get(), nullptr);
                draining = true;
                continue;
            }
            if (packet->stream_index == m_stream->index) avcodec_send_packet(m_codec.get(), packet.get());
            // av_read_frame gives a new reference on each call, so packets of other streams must
            // be released as well.
            av_packet_unref(packet.get());
        }
        if (!chosen) return std::nullopt;
        return toImage(*chosen);
    }

private:
    // Scaled to fit 144 × 96 (after rotation), square pixels, aspect ratio kept.
    std::optional<QImage> toImage(const AVFrame& frame) const
    {
        double width = frame.width;
        double height = frame.height;
        AVRational aspect
            = frame.sample_aspect_ratio.num ? frame.sample_aspect_ratio : m_stream->sample_aspect_ratio;
        // Widens by the pixel shape: 1440 × 1080 with 4:3 pixels counts as 1920 × 1080, is scaled
        // by 0.075 and comes out at 144 × 81.
        if (aspect.num > 0 && aspect.den > 0) width = width * aspect.num / aspect.den;
        // The limits apply to the turned picture. A 1920 × 1080 frame with a quarter turn is shown
        // as 1080 × 1920, so the scale is 0.05: it is drawn at 96 × 54 and then turned to 54 × 96.
        const bool quarterTurn = m_rotation == 90 || m_rotation == 270;
        const double shownWidth = quarterTurn ? height : width;
        const double shownHeight = quarterTurn ? width : height;
        const double scale = std::min(144.0 / shownWidth, 96.0 / shownHeight);
        // A very long, thin picture could round to zero on one side, which neither the scaler nor
        // QImage accepts.
        int outWidth = std::max(1, int(std::lround(width * scale)));
        int outHeight = std::max(1, int(std::lround(height * scale)));

        SwsContext* scaler = sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), outWidth,
            outHeight, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler) return std::nullopt;
        QImage image(outWidth, outHeight, QImage::Format_RGB888);
        uint8_t* planes[4] = { image.bits(), nullptr, nullptr, nullptr };
        // QImage pads lines to four bytes, so a 50-pixel line of 150 bytes takes 152; the stride
        // must come from the image.
        int strides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
        sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
        sws_freeContext(scaler);
        if (m_rotation) image = image.transformed(QTransform().rotate(m_rotation));
        return image;
    }

    AVFormatContext* m_input;
    AVStream* m_stream;
    std::unique_ptr<AVCodecContext, CodecFreer> m_codec;
    int m_rotation = 0;
};

// Returns nothing when Qt cannot write the image, so the entry stays empty instead of holding
// partial bytes.
std::optional<QByteArray> jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 70)) return std::nullopt;
    return bytes;
}

} // namespace

std::optional<double> frameRate(const QString& file)
{
    MediaInput input = openMediaInput(file);
    if (!input) return std::nullopt;
    int stream = firstVideoStream(input.get());
    if (stream < 0) return std::nullopt;
    AVStream* video = input->streams[stream];
    // The average rate is preferred; r_frame_rate stands in when the average is unknown, which
    // shows as a zero part.
    AVRational rate = video->avg_frame_rate.num && video->avg_frame_rate.den ? video->avg_frame_rate
                                                                             : video->r_frame_rate;
    if (!rate.num || !rate.den) return std::nullopt;
    // The detour through float is deliberate precision loss: 30000/1001 comes out near 29.97002983
    // instead of 29.97002997.
    return double(float(av_q2d(rate)));
}

// Takes the middle of each slice: 0 to 12000 ms with 12 pictures gives 500, 1500 and so on to
// 11500. This avoids the very first and last moments of the range.
std::vector<double> previewTimes(double startMs, double endMs, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(startMs + (endMs - startMs) * double(2 * i + 1) / double(2 * count));
    return times;
}

std::vector<std::optional<QByteArray>> previewPictures(const QString& file, const PreviewRange& range)
{
    // Filled with empty entries first, so the early returns below still give the caller `count`
    // results.
    std::vector<std::optional<QByteArray>> pictures(std::size_t(range.count));
    MediaInput input = openMediaInput(file);
    if (!input) return pictures;
    int stream = firstVideoStream(input.get());
    if (stream < 0) return pictures;
    // The container's duration is in microseconds. When it is unknown and no range is given, all
    // times become 0 and the pictures show the start.
    const double duration = input->duration == AV_NOPTS_VALUE ? 0 : double(input->duration) / 1000.0;
    const double start = double(range.startMs.value_or(0));
    const double end = range.endMs ? double(*range.endMs) : duration;
    // Declared after `input`, so it is destroyed first, while the input it points into is still
    // open.
    PreviewDecoder decoder(input.get(), stream);
    const auto times = previewTimes(start, end, range.count);
    for (std::size_t i = 0; i < times.size(); ++i)
        if (auto picture = decoder.pictureAt(times[i])) pictures[i] = jpeg(*picture);
    return pictures;
}

} // namespace reelwick::host
