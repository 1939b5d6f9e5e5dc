#include "graded_export.h"

#include "media_input.h"
#include "render/render.h"

#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <set>

extern "C" {
#include <libavformat/avformat.h>
}

namespace reelwick::host {

namespace {

bool isNumber(const Value& value)
{
    return value.asInt() || value.asReal();
}

std::optional<double> numberOf(const Value& value)
{
    if (const auto* i = value.asInt()) return double(*i);
    if (const auto* r = value.asReal()) return *r;
    return std::nullopt;
}

QString seconds(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return QString::fromLatin1(text);
}

QString real(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", value);
    return QString::fromLatin1(text);
}

struct Cut {
    double start; // seconds in the source
    double end;
    double speed;
    bool muted;
    double scaled() const { return (end - start) / speed; }
};

std::vector<Cut> cutsOf(const ExportRequest& request, const SourceTracks& tracks)
{
    if (!tracks.video) throw EditInvalid();
    std::vector<Cut> cuts;
    for (const Value& clip : request.clips) {
        const Value::Map& map = *clip.asMap();
        auto a = map.find("a");
        auto b = map.find("b");
        auto speed = map.find("speed");
        if (map.empty() || a == map.end() || b == map.end() || speed == map.end() || !a->second.asInt()
            || !b->second.asInt())
            throw EditInvalid();
        const std::int64_t from = *a->second.asInt();
        const std::int64_t to = *b->second.asInt();
        const auto rate = numberOf(speed->second);
        if (from < 0 || from >= to || !rate
            || !(*rate == 0.5 || *rate == 1.0 || *rate == 1.5 || *rate == 2.0))
            throw EditInvalid();
        Cut cut;
        cut.start = std::max(double(from) / 1000.0, tracks.videoStart);
        // A cut ending at the edit's full duration runs to the true end of the track.
        cut.end
            = to == request.referenceEnd ? tracks.videoEnd : std::min(double(to) / 1000.0, tracks.videoEnd);
        if (cut.end <= cut.start) throw EditInvalid();
        cut.speed = *rate;
        auto muted = map.find("muted");
        cut.muted = muted != map.end() && muted->second.asBool() && *muted->second.asBool();
        cuts.push_back(cut);
    }
    return cuts;
}

} // namespace

std::optional<ExportRequest> exportRequest(const Value& argument)
{
    const Value::Map* map = argument.asMap();
    if (!map) return std::nullopt;
    auto text = [&](const char* key) -> const QString* {
        auto found = map->find(key);
        return found == map->end() ? nullptr : found->second.asText();
    };
    auto list = [&](const char* key) -> const Value::List* {
        auto found = map->find(key);
        return found == map->end() ? nullptr : found->second.asList();
    };
    const QString* source = text("source");
    const QString* target = text("target");
    const Value::List* clips = list("clips");
    const Value::List* matrix = list("matrix");
    if (!source || !target || !clips || clips->empty() || !matrix || matrix->size() != 20)
        return std::nullopt;
    for (const Value& clip : *clips) {
        const Value::Map* entries = clip.asMap();
        if (!entries) return std::nullopt;
        for (const auto& [key, value] : *entries)
            if (!isNumber(value) && !value.asBool()) return std::nullopt;
    }
    ExportRequest request;
    for (std::size_t i = 0; i < 20; ++i) {
        auto value = numberOf((*matrix)[i]);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        request.matrix[i] = *value;
    }
    request.source = *source;
    request.target = *target;
    request.clips = *clips;
    auto duration = map->find("duration");
    request.referenceEnd = duration != map->end() && duration->second.asInt() ? *duration->second.asInt() : 0;
    return request;
}

namespace {
// The picture's key frames, read from the packets of the whole file (nothing is decoded).
std::vector<std::pair<double, double>> keyFramesOf(AVFormatContext* context, double origin)
{
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::vector<std::pair<double, double>> keyFrames;
    if (video < 0) return keyFrames;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = int(i) == video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const double base = av_q2d(context->streams[video]->time_base);
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY)
            && packet->pts != AV_NOPTS_VALUE) {
            const std::int64_t decoded = packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts;
            keyFrames.push_back({ double(packet->pts) * base - origin, double(decoded) * base - origin });
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return keyFrames;
}
} // namespace

std::optional<SourceTracks> sourceTracks(const QString& file)
{
    MediaInput input = openMediaInput(file);
    if (!input) return std::nullopt;
    AVFormatContext* context = input.get();
    SourceTracks tracks;
    const double whole = context->duration == AV_NOPTS_VALUE ? 0 : double(context->duration) / AV_TIME_BASE;
    const double origin
        = context->start_time == AV_NOPTS_VALUE ? 0 : double(context->start_time) / AV_TIME_BASE;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const double base = av_q2d(stream->time_base);
        const double start
            = stream->start_time == AV_NOPTS_VALUE ? 0 : double(stream->start_time) * base - origin;
        const double length = stream->duration == AV_NOPTS_VALUE ? whole : double(stream->duration) * base;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !tracks.video
            && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            tracks.video = true;
            tracks.videoStart = start;
            tracks.videoEnd = start + length;
            const AVRational rate
                = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) tracks.frameRate = av_q2d(rate);
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !tracks.audio) {
            tracks.audio = true;
            tracks.audioStart = start;
            tracks.audioEnd = start + length;
        }
    }
    if (tracks.video && !seeksToKeyFrames(context->iformat->name))
        tracks.keyFrames = keyFramesOf(context, origin);
    return tracks;
}

double compositionSeconds(const ExportRequest& request, const SourceTracks& tracks)
{
    double total = 0;
    for (const Cut& cut : cutsOf(request, tracks))
        total += cut.scaled();
    return total;
}

namespace {
// Where each cut is read from. Cuts that move forward through the source share one reading of it;
// a cut that goes back opens the source again, seeking to a whole second at least one second before
// it (one reading for such an edit buffered everything before each later cut, and its frame rate
// filters repeated frames until the file ran seconds too long). So nothing is decoded ahead of when it plays,
// and no cut waits in memory for its turn (one reading for a whole reversed edit would hold everything before
// each later cut). The second of decoding before a cut primes the decoders; whole seconds keep every shifted
// time exact. Where the container seeks to any packet, the reading begins at or before the key frame the
// cut needs.
struct Reading {
    double seek = 0; // whole seconds from the source's origin
};

// Where a reading for a cut that starts at `start` may begin. In a container that seeks to any
// packet the decoder gives nothing before the next key frame, so the reading begins no later than
// the key frame the cut's first picture needs.
double readingStart(double start, const SourceTracks& tracks)
{
    double seek = std::floor(start) - 1.0;
    if (!tracks.keyFrames.empty()) {
        double keyFrame = 0;
        for (const auto& [shown, decoded] : tracks.keyFrames)
            if (shown <= start) keyFrame = std::max(keyFrame, decoded);
        seek = std::min(seek, std::floor(keyFrame));
    }
    return std::max(0.0, seek);
}

std::vector<std::size_t> readingsOf(
    const std::vector<Cut>& cuts, const SourceTracks& tracks, std::vector<Reading>& readings)
{
    std::vector<std::size_t> readingOfCut;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        // The first reading starts at the beginning, as an export always has.
        if (i == 0)
            readings.push_back({ 0.0 });
        else if (cuts[i].start < cuts[i - 1].end)
            readings.push_back({ readingStart(cuts[i].start, tracks) });
        readingOfCut.push_back(readings.size() - 1);
    }
    return readingOfCut;
}
} // namespace

namespace {
// The arguments that play `cuts[first, last)` from their readings (each opened at the seek it has in
// the whole edit, so every cut decodes exactly as in one pass) into `output`.
QStringList graphArguments(const ExportRequest& request, const SourceTracks& tracks,
    const std::vector<Cut>& cuts, const std::vector<Reading>& readings,
    const std::vector<std::size_t>& readingOfCut, std::size_t first, std::size_t last,
    const QStringList& output)
{
    std::vector<std::size_t> inputOfReading(readings.size(), SIZE_MAX);
    std::vector<std::size_t> used;
    for (std::size_t i = first; i < last; ++i)
        if (inputOfReading[readingOfCut[i]] == SIZE_MAX) {
            inputOfReading[readingOfCut[i]] = used.size();
            used.push_back(readingOfCut[i]);
        }
    QStringList graph;
    QString concatInputs;
    for (std::size_t i = first; i < last; ++i) {
        const Cut& cut = cuts[i];
        const QString n = QString::number(i - first);
        const QString input = QString::number(inputOfReading[readingOfCut[i]]);
        // FFmpeg shifts each reading so that its seek point is 0, as these times count.
        const double origin = readings[readingOfCut[i]].seek;
        QString video = QStringLiteral("[%1:v:0]trim=start=%2:end=%3,setpts=")
                            .arg(input, seconds(cut.start - origin), seconds(cut.end - origin));
        video += cut.speed == 1.0 ? QStringLiteral("PTS-STARTPTS")
                                  : QStringLiteral("(PTS-STARTPTS)/%1").arg(real(cut.speed));
        // A retimed cut goes back to the source's frame rate, so it lasts as long as it plays: without
        // this the faster frames keep their old durations and the file runs frames too long.
        if (cut.speed != 1.0 && tracks.frameRate > 0) video += ",fps=" + real(tracks.frameRate);
        graph << video + "[v" + n + "]";
        concatInputs += "[v" + n + "]";
        if (!tracks.audio) continue;
        const double from = std::max(cut.start, tracks.audioStart);
        const double to = std::min(cut.end, tracks.audioEnd);
        const QString length = seconds(cut.scaled());
        QString audio;
        if (cut.muted || to <= from) {
            audio = QStringLiteral("anullsrc=r=48000:cl=stereo,atrim=duration=%1").arg(length);
        } else {
            audio = QStringLiteral("[%1:a:0]atrim=start=%2:end=%3,asetpts=PTS-STARTPTS,aresample=48000,"
                                   "aformat=sample_fmts=fltp:channel_layouts=stereo")
                        .arg(input, seconds(from - origin), seconds(to - origin));
            // atempo keeps the pitch of retimed sound.
            if (cut.speed != 1.0) audio += ",atempo=" + real(cut.speed);
            // Sound that starts later than the picture keeps its place in the cut.
            const double delayMs = (from - cut.start) / cut.speed * 1000.0;
            if (delayMs > 0.0005) audio += QStringLiteral(",adelay=delays=%1:all=1").arg(real(delayMs));
            audio += ",apad,atrim=duration=" + length;
        }
        graph << audio + ",aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[a" + n + "]";
        concatInputs += "[a" + n + "]";
    }
    const QString count = QString::number(last - first);
    if (tracks.audio)
        graph << concatInputs + QStringLiteral("concat=n=%1:v=1:a=1[joined][sound]").arg(count);
    else
        graph << concatInputs + QStringLiteral("concat=n=%1:v=1:a=0[joined]").arg(count);

    QString pictureOut = QStringLiteral("[joined]");
    const ColorMatrix& m = request.matrix;
    if (m != identityMatrix) {
        // The matrix works on the encoded RGB values; 16-bit planes keep the steps fine. The offset
        // rides in the alpha column on frames with an opaque alpha, so it is summed with the matrix
        // before the one clamp at the end (a step after the mixer would clamp first).
        QString grade = QStringLiteral(
            "[joined]format=gbrap16le,colorchannelmixer=rr=%1:rg=%2:rb=%3:ra=%4:gr=%5:gg=%6:gb=%7:ga=%8:"
            "br=%9:bg=%10:bb=%11:ba=%12")
                            .arg(real(m[0]), real(m[1]), real(m[2]), real(m[3] + m[4] / 255), real(m[5]),
                                real(m[6]), real(m[7]), real(m[8] + m[9] / 255))
                            .arg(real(m[10]), real(m[11]), real(m[12]), real(m[13] + m[14] / 255));
        graph << grade + "[graded]";
        pictureOut = QStringLiteral("[graded]");
    }

    QStringList arguments { "-hide_banner", "-loglevel", "error", "-nostdin" };
    for (std::size_t reading : used) {
        if (readings[reading].seek > 0) arguments << "-ss" << seconds(readings[reading].seek);
        arguments << "-i"
                  << "file:" + request.source;
    }
    arguments << "-filter_complex" << graph.join(';') << "-map" << pictureOut;
    if (tracks.audio)
        arguments << "-map"
                  << "[sound]";
    return arguments + output;
}

// H.264 and AAC in an MP4 with the index in front; never over an existing file.
QStringList finalOutput(bool audio, const QString& target)
{
    QStringList arguments { "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p" };
    if (audio)
        arguments << "-c:a"
                  << "aac"
                  << "-b:a"
                  << "192k";
    return arguments << "-movflags"
                     << "+faststart"
                     << "-f"
                     << "mp4"
                     << "-n"
                     << "file:" + target;
}
} // namespace

QStringList exportArguments(const ExportRequest& request, const SourceTracks& tracks)
{
    const std::vector<Cut> cuts = cutsOf(request, tracks);
    std::vector<Reading> readings;
    const std::vector<std::size_t> readingOfCut = readingsOf(cuts, tracks, readings);
    return graphArguments(request, tracks, cuts, readings, readingOfCut, 0, cuts.size(),
        finalOutput(tracks.audio, request.target));
}

ExportSteps exportSteps(
    const ExportRequest& request, const SourceTracks& tracks, std::size_t readingsPerPiece)
{
    const std::vector<Cut> cuts = cutsOf(request, tracks);
    std::vector<Reading> readings;
    const std::vector<std::size_t> readingOfCut = readingsOf(cuts, tracks, readings);
    ExportSteps steps;
    if (readings.size() <= readingsPerPiece) {
        steps.commands.push_back(exportArguments(request, tracks));
        return steps;
    }
    // An edit that goes back often: pieces of a few readings each, kept lossless (FFV1 pictures in
    // the encoder's pixel format, float samples), then joined and encoded once. Memory then depends
    // on the readings of one piece, not on those of the whole edit.
    QString list = QStringLiteral("ffconcat version 1.0\n");
    std::size_t first = 0;
    while (first < cuts.size()) {
        std::size_t last = first;
        std::set<std::size_t> open;
        while (last < cuts.size() && (open.count(readingOfCut[last]) || open.size() < readingsPerPiece))
            open.insert(readingOfCut[last++]);
        const QString piece = request.target + QStringLiteral(".piece-%1.mkv").arg(steps.files.size());
        QStringList output { "-c:v", "ffv1", "-level", "3", "-pix_fmt", "yuv420p" };
        if (tracks.audio)
            output << "-c:a"
                   << "pcm_f32le";
        output << "-y"
               << "file:" + piece;
        steps.commands.push_back(
            graphArguments(request, tracks, cuts, readings, readingOfCut, first, last, output));
        steps.files << piece;
        QString name = QFileInfo(piece).fileName();
        name.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        list += QStringLiteral("file '%1'\n").arg(name);
        first = last;
    }
    steps.list = request.target + QStringLiteral(".pieces");
    steps.listText = list;
    steps.files << steps.list;
    steps.commands.push_back(QStringList { "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "concat",
                                 "-safe", "0", "-i", "file:" + steps.list }
        + finalOutput(tracks.audio, request.target));
    return steps;
}

} // namespace reelwick::host
