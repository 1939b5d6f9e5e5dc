#include "render/render.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "model/movie_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string_view>

namespace reelwick {

const char* const needsVideoLaneMessage = "Для рендера нужна видеодорожка.";
const char* const cannotOpenVideoMessage = "Не удалось открыть видео.";

// What the picture shows, frame by frame, as runs: at each frame the shot of the highest lane that
// plays there (a later shot of a lane above an earlier one), or black where none does. Every shot
// fills the whole frame, so nothing under it shows. A shot's frames are those from the first at or
// after its start to the first at or after its end, counted as `firstFrameFrom` counts them.
std::vector<PictureSegment> pictureSegments(const EditTimeline& timeline, std::int64_t frameCount)
{
    std::vector<std::pair<const Shot*, std::pair<std::int64_t, std::int64_t>>> shown;
    std::vector<std::int64_t> bounds { 0, frameCount };
    for (const Lane& lane : timeline.lanes) {
        if (lane.audio) continue;
        for (const Shot& shot : lane.shots) {
            const std::int64_t first = std::min(firstFrameFrom(shot.start, timeline.fps), frameCount);
            const std::int64_t end
                = std::min(firstFrameFrom(shot.start + shot.length, timeline.fps), frameCount);
            if (first >= end) continue;
            shown.push_back({ &shot, { first, end } });
            bounds.push_back(first);
            bounds.push_back(end);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<PictureSegment> segments;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        const Shot* top = nullptr;
        for (const auto& [shot, range] : shown)
            if (range.first <= bounds[b] && bounds[b] < range.second) top = shot;
        if (!segments.empty() && segments.back().shot == top)
            segments.back().to = bounds[b + 1];
        else
            segments.push_back({ top, bounds[b], bounds[b + 1] });
    }
    return segments;
}

// The frame rate as a fraction FFmpeg reads back exactly (for the rates cameras and editors use).
std::pair<std::int64_t, std::int64_t> rationalRate(double fps)
{
    for (std::int64_t den : { 1, 1001, 100, 1000, 10000 }) {
        const double num = std::round(fps * double(den));
        if (std::fabs(num / double(den) - fps) < 1e-6) {
            const std::int64_t common = std::gcd(std::int64_t(num), den);
            return { std::int64_t(num) / common, den / common };
        }
    }
    return { std::int64_t(std::round(fps * 1000)), 1000 };
}

std::string rateText(double fps)
{
    const auto [num, den] = rationalRate(fps);
    return std::to_string(num) + "/" + std::to_string(den);
}

// The frames of a render `microseconds` long at `fps`, as FFmpeg's "-t" counts them: the length in
// frames rounded to the nearest, halves away from zero.
std::int64_t framesIn(std::int64_t microseconds, double fps)
{
    const auto [num, den] = rationalRate(fps);
    const __int128 scale = __int128(den) * 1000000;
    return std::int64_t((__int128(microseconds) * num * 2 + scale) / (2 * scale));
}

// The first frame of a canvas at `fps` whose time is at or after `microseconds`: the frame number
// times the time base, in doubles, against the time as written in a graph (which is how a shot's
// frames were counted when shots were laid over a canvas; renders keep those frames).
std::int64_t firstFrameFrom(std::int64_t microseconds, double fps)
{
    const auto [num, den] = rationalRate(fps);
    const double step = double(den) / double(num);
    const double time = std::strtod(_seconds(microseconds).c_str(), nullptr);
    std::int64_t n = std::max<std::int64_t>(std::int64_t(time * double(num) / double(den)) - 2, 0);
    while (double(n) * step < time)
        ++n;
    return n;
}

namespace {

std::string fixed8(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", value);
    return text;
}

// A name inside single quotes of an FFmpeg concat list; a quote ends the quoting, is escaped, and
// quoting resumes.
std::string ffconcatQuoted(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
}


// File names are arguments, and "file:" keeps a name that begins with "-" from being an option.
std::string fileArgument(const std::string& path)
{
    return "file:" + path;
}

bool passThrough(const EditTimeline& timeline)
{
    if (timeline.lanes.size() != 1 || timeline.lanes[0].audio || timeline.lanes[0].shots.size() != 1)
        return false;
    const Shot& shot = timeline.lanes[0].shots[0];
    const Medium& medium = *shot.medium;
    return shot.start == 0 && shot.source == 0 && shot.span == medium.duration && shot.span == shot.length
        && shot.volume == 1.0 && timeline.grade.isNeutral() && medium.width == timeline.width
        && medium.height == timeline.height && std::fabs(medium.fps - timeline.fps) < 0.0001;
}

std::int64_t hevcBitRate(const EditTimeline& timeline, bool quality)
{
    double rate = double(timeline.width) * double(timeline.height) * timeline.fps * (quality ? 0.16 : 0.1);
    rate = std::clamp(rate, 500000.0, 180000000.0);
    return *roundedInt64(rate);
}

} // namespace

std::string _seconds(std::int64_t microseconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", double(microseconds) / 1000000.0);
    return text;
}

std::string _tempo(double factor)
{
    std::vector<double> parts;
    while (factor > 2) {
        parts.push_back(2.0);
        factor /= 2;
    }
    while (factor < 0.5) {
        parts.push_back(0.5);
        factor *= 2;
    }
    parts.push_back(factor);
    std::string text;
    for (double part : parts)
        text += (text.empty() ? "" : ",") + std::string("atempo=") + fixed8(part);
    return text;
}

namespace {

// Seconds as ffprobe writes them ("1.400000", "-0.021333") in whole microseconds; nothing for "N/A".
std::optional<std::int64_t> microsecondsIn(std::string_view text)
{
    const std::optional<double> seconds = parseDecimalReal(text);
    return seconds ? roundedInt64(*seconds * 1'000'000) : std::nullopt;
}

} // namespace

bool seeksToKeyFrames(const std::string& formatName)
{
    static const std::set<std::string> indexed { "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "avi", "mxf" };
    return indexed.count(formatName) > 0;
}

std::vector<std::pair<std::int64_t, std::int64_t>> keyFramesIn(const std::string& packets)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> keyFrames;
    std::size_t from = 0;
    while (from < packets.size()) {
        std::size_t end = packets.find('\n', from);
        if (end == std::string::npos) end = packets.size();
        const std::string_view line = std::string_view(packets).substr(from, end - from);
        from = end + 1;
        const std::size_t first = line.find(','), second = line.find(',', first + 1);
        if (second == std::string_view::npos || line.find('K', second) == std::string_view::npos) continue;
        const auto pts = microsecondsIn(line.substr(0, first));
        const auto dts = microsecondsIn(line.substr(first + 1, second - first - 1));
        if (pts) keyFrames.push_back({ *pts, dts.value_or(*pts) });
    }
    return keyFrames;
}

SourceProbe sourceProbe(const std::optional<Json>& information)
{
    if (!information) throw FormatError(cannotOpenVideoMessage);
    SourceProbe probe;
    const Json* video = nullptr;
    if (auto streams = information->find("streams"); streams != information->end() && streams->is_array()) {
        for (const Json& stream : *streams) {
            if (!stream.is_object()) continue;
            auto type = stream.find("codec_type");
            if (type == stream.end()) continue;
            if (*type == "video" && !video) video = &stream;
            if (*type == "audio") {
                if (!probe.audio)
                    if (auto channels = stream.find("channels");
                        channels != stream.end() && channels->is_number_integer())
                        probe.channels = channels->get<std::int64_t>();
                probe.audio = true;
                ++probe.audioStreams;
            }
        }
    }
    probe.video = video != nullptr;
    if (auto format = information->find("format"); format != information->end() && format->is_object()) {
        if (auto name = format->find("format_name"); name != format->end() && name->is_string()) {
            probe.headerListsStreams = *name == "mov,mp4,m4a,3gp,3g2,mj2";
            probe.seeksToKeyFrames = seeksToKeyFrames(name->get<std::string>());
        }
        if (auto start = format->find("start_time"); start != format->end() && start->is_string())
            probe.startTime = microsecondsIn(start->get<std::string>()).value_or(0);
    }
    if (video) {
        if (auto pixel = video->find("pix_fmt"); pixel != video->end() && pixel->is_string())
            probe.pixel = pixel->get<std::string>();
        std::optional<std::int64_t> depth;
        if (auto bits = video->find("bits_per_raw_sample"); bits != video->end()) {
            std::string text = bits->is_string() ? bits->get<std::string>() : writeJson(*bits);
            depth = parseDecimalInteger(text);
        }
        if (auto base = video->find("time_base"); base != video->end() && base->is_string()) {
            const std::string text = base->get<std::string>();
            const std::size_t slash = text.find('/');
            const auto num = parseDecimalInteger(std::string_view(text).substr(0, slash));
            const auto den = slash == std::string::npos
                ? std::nullopt
                : parseDecimalInteger(std::string_view(text).substr(slash + 1));
            if (num && den && *num > 0 && *den > 0) {
                probe.timeBaseNum = *num;
                probe.timeBaseDen = *den;
            }
        }
        probe.depth = depth                               ? *depth
            : probe.pixel.find("10") != std::string::npos ? 10
            : probe.pixel.find("12") != std::string::npos ? 12
                                                          : 8;
    }
    return probe;
}

namespace {



// Microseconds in a stream's time base, rounded as FFmpeg rounds them (halves away from zero).
std::int64_t inTimeBase(std::int64_t microseconds, std::int64_t num, std::int64_t den)
{
    const __int128 b = den, c = __int128(num) * 1000000, half = c / 2, a = microseconds;
    return std::int64_t(a >= 0 ? (a * b + half) / c : -((-a * b + half) / c));
}

// Where an input of a shot's pictures begins, in microseconds of its source (as the shot's
// `source`): the shot's own start in a container that seeks to key frames; elsewhere the decoding
// time of the last key frame at or before it, so that the decoder begins on a key frame and the
// graph drops the pictures before the shot. A decoder started between key frames would give the
// shot's first pictures late or not at all. From the very beginning it is -1 µs: FFmpeg counts an
// MPEG-TS read from 0 with its sound unused from its first picture instead of its start.
std::int64_t pictureSeek(const Shot& shot, const SourceProbe& probe)
{
    if (probe.seeksToKeyFrames || probe.keyFrames.empty() || probe.timeBaseNum <= 0) return shot.source;
    const std::int64_t at = shot.source + probe.startTime;
    std::int64_t seek = 0;
    for (const auto& [pts, dts] : probe.keyFrames)
        if (pts <= at) seek = std::max(seek, dts - probe.startTime);
    return seek > 0 ? std::min(seek, shot.source) : -1;
}

// What every graph of a timeline shares: its size, pixel format, total length and stereo pairs.
struct GraphBasics {
    const EditTimeline& timeline;
    const ProbeMap& probes;
    bool tenBit = false;
    std::string pixfmt, W, H, total;
    std::map<const Shot*, int> pairs;

    GraphBasics(const EditTimeline& t, const ProbeMap& p)
        : timeline(t)
        , probes(p)
    {
        for (const auto& [medium, probe] : probes)
            tenBit = tenBit || probe.depth > 8;
        pixfmt = tenBit ? "yuv420p10le" : "yuv420p";
        W = std::to_string(timeline.width);
        H = std::to_string(timeline.height);
        total = _seconds(timeline.duration());
        pairs = stereoPairs(timeline);
    }

    // The canvas frames [from, to) of a segment, from `input` for a shot. Each frame shows the
    // shot's latest picture at or before the frame's time (the shot fitted into the frame and
    // placed at its time on the timeline), and its last picture to its end; black without a shot,
    // and black where the source has no picture for the shot at all (it lies past the end of the
    // source's pictures), so that every later frame keeps its time.
    // Every segment is exactly to - from frames in the canvas format, numbered from 0.
    std::string segment(std::int64_t from, std::int64_t to, const Shot* shot, const std::string& input,
        const std::string& label) const
    {
        const std::string frames = std::to_string(to - from);
        const std::string black = "color=c=black:s=" + W + "x" + H + ":r=" + rateText(timeline.fps)
            + ",format=" + pixfmt + ",trim=end_frame=" + frames;
        if (!shot) return black + "[" + label + "]";
        const double rate = double(shot->span) / double(shot->length);
        return "[" + input + ":v:0]" + sourceTrim(*shot) + ",setpts=(PTS-STARTPTS)/" + formatReal(rate) + "+"
            + _seconds(shot->start) + "/TB,scale=w=" + W + ":h=" + H
            + ":force_original_aspect_ratio=decrease:force_divisible_by=2,pad=" + W + ":" + H
            + ":(ow-iw)/2:(oh-ih)/2,setsar=1,format=" + pixfmt + ",fps=fps=" + rateText(timeline.fps)
            + ":round=up,trim=start_pts=" + std::to_string(from) + ":end_pts=" + std::to_string(to)
            + ",tpad=stop=-1:stop_mode=clone[" + label + "shot];" + black + "[" + label + "black];[" + label
            + "shot][" + label + "black]concat=n=2:v=1:a=0,trim=end_frame=" + frames + ",setpts=N[" + label
            + "]";
    }

    // Keeps the shot's span of what its input of pictures gives: from the shot's start (the input's
    // first picture, or the first at or after the start when the input begins at an earlier key
    // frame) to its end, as an input seeked to the shot's start would keep them.
    std::string sourceTrim(const Shot& shot) const
    {
        const SourceProbe& probe = probes.at(shot.medium);
        const std::int64_t seek = pictureSeek(shot, probe);
        if (seek == shot.source) return "trim=start=" + _seconds(0) + ":end=" + _seconds(shot.span);
        const auto ticks = [&probe](std::int64_t microseconds) {
            return inTimeBase(microseconds, probe.timeBaseNum, probe.timeBaseDen);
        };
        const std::int64_t first = ticks(shot.source + probe.startTime) - ticks(seek + probe.startTime);
        return "trim=start_pts=" + std::to_string(first)
            + ":end_pts=" + std::to_string(first + ticks(shot.span));
    }

    // The segments one after another, as canvas frames numbered from `from`.
    std::string composed(const std::string& labels, std::size_t count, std::int64_t from) const
    {
        const auto [num, den] = rationalRate(timeline.fps);
        return labels + "concat=n=" + std::to_string(count) + ":v=1:a=0,settb=" + std::to_string(den) + "/"
            + std::to_string(num) + ",setpts=N+" + std::to_string(from) + "[composed]";
    }

    bool sounds(const Shot& shot) const { return probes.at(shot.medium).audio && shot.volume > 0; }

    // The shot's sound from its first sample, at its speed and volume, "length" long; what places it
    // on the timeline is added by the caller.
    std::string sound(const Lane& lane, const Shot& shot, const std::string& input) const
    {
        const SourceProbe& probe = probes.at(shot.medium);
        const double rate = double(shot.span) / double(shot.length);
        // `channel` picks the source's sound: one side of a stereo pair, another audio stream, or
        // one channel of the first stream; channel 1 alone is the first stream.
        std::string stream = "a:0";
        std::string pick;
        const auto side = pairs.find(&shot);
        if (lane.audio && side == pairs.end() && shot.channel > 1) {
            if (probe.audioStreams >= shot.channel)
                stream = "a:" + std::to_string(shot.channel - 1);
            else if (probe.channels >= shot.channel)
                pick = "pan=stereo|c0=c" + std::to_string(shot.channel - 1) + "|c1=c"
                    + std::to_string(shot.channel - 1) + ",";
        }
        std::string filters = "[" + input + ":" + stream + "]" + pick + "atrim=start=" + _seconds(0)
            + ":end=" + _seconds(shot.span) + ",asetpts=PTS-STARTPTS";
        if (std::fabs(rate - 1) > 0.00001) filters += "," + _tempo(rate);
        filters += ",aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo";
        if (side != pairs.end()) filters += side->second == 0 ? ",pan=stereo|c0=c0" : ",pan=stereo|c1=c1";
        return filters + ",volume=" + formatReal(shot.volume) + ",atrim=duration=" + _seconds(shot.length);
    }

    // The offset rides in the alpha column on frames with an opaque alpha, so it is summed with the
    // matrix before the one clamp at the end; a separate step after the mixer would clamp first and
    // turn highlights grey.
    std::string grade(const std::string& under) const
    {
        const ColorMatrix m = colorMatrix(timeline.grade);
        const char letters[3] = { 'r', 'g', 'b' };
        std::string mixer;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                mixer += std::string(mixer.empty() ? "" : ":") + letters[i] + letters[j] + "="
                    + formatReal(m[std::size_t(5 * i + j)]);
            mixer += std::string(":") + letters[i]
                + "a=" + formatReal(m[std::size_t(5 * i + 3)] + m[std::size_t(5 * i + 4)] / 255);
        }
        return "[" + under + "]format=gbrap16le,colorchannelmixer=" + mixer + ",format=" + pixfmt
            + "[graded]";
    }
};

std::int64_t sampleAt(std::int64_t microseconds)
{
    return *roundedInt64(double(microseconds) * 48000.0 / 1000000.0);
}

// The samples of the mix: the timeline's duration at 48 kHz, rounded as FFmpeg rounds it.
std::int64_t totalSamples(const EditTimeline& timeline)
{
    const std::int64_t total = timeline.duration();
    return total / 1000 * 48 + (total % 1000 * 48 + 500) / 1000;
}

// Places a shot's sound that begins at sample `first` of the timeline into a mix of `length` samples
// from sample `from`. Every input of the mix is exactly as long as the mix: the mixer then never sees
// one input end before the others, which can cost the ending input its last samples.
std::string placed(std::int64_t first, std::int64_t from, std::int64_t length)
{
    const std::string n = std::to_string(length);
    return (first >= from ? ",adelay=" + std::to_string(first - from) + "S:all=1"
                          : ",atrim=start_sample=" + std::to_string(from - first))
        + ",apad=whole_len=" + n + ",atrim=end_sample=" + n;
}

// A shot's source from `from` to the end of its span, as an input.
void appendInput(std::vector<std::string>& args, const Shot& shot, std::int64_t from)
{
    args.insert(args.end(),
        { "-ss", _seconds(from), "-t", _seconds(shot.source - from + shot.span), "-i",
            fileArgument(*shot.medium->file) });
}

// A shot's span of its source as an input of a piece. Probing reads and decodes the first packets
// of every stream (an H.264 video's first seven pictures) to learn what a header that lists the streams
// already says; hundreds of shots opened for a long render pay it hundreds of times.
void appendPieceInput(
    std::vector<std::string>& args, const Shot& shot, const SourceProbe& probe, std::int64_t from)
{
    if (probe.headerListsStreams) args.insert(args.end(), { "-probesize", "32" });
    appendInput(args, shot, from);
}

void requireVideo(const EditTimeline& timeline)
{
    bool anyVideoShot = false;
    for (const Lane& lane : timeline.lanes)
        anyVideoShot = anyVideoShot || (!lane.audio && !lane.shots.empty());
    if (!anyVideoShot) throw FormatError(needsVideoLaneMessage);
}

std::string joined(const std::vector<std::string>& chains)
{
    std::string graph;
    for (const auto& chain : chains)
        graph += (graph.empty() ? "" : ";") + chain;
    return graph;
}

std::vector<std::string> encoderArgs(const EditTimeline& timeline, RenderFormat format, bool quality,
    bool tenBit, bool simple, const std::set<std::string>& encoders)
{
    const std::string pixfmt = tenBit ? "yuv420p10le" : "yuv420p";
    std::vector<std::string> args;
    switch (format) {
    case RenderFormat::hevc: {
        const std::string rate = std::to_string(hevcBitRate(timeline, quality));
        if (tenBit) {
            if (encoders.count("hevc_videotoolbox"))
                args.insert(args.end(),
                    { "-c:v", "hevc_videotoolbox", "-allow_sw", "1", "-profile:v", "main10", "-pix_fmt",
                        "p010le", "-b:v", rate });
            else // the software encoder at the same profile and bit rate
                args.insert(args.end(),
                    { "-c:v", "libx265", "-profile:v", "main10", "-pix_fmt", "yuv420p10le", "-b:v", rate });
        } else if (encoders.count("libkvazaar")) {
            args.insert(args.end(),
                { "-c:v", "libkvazaar", "-kvazaar-params",
                    quality ? "preset=medium,qp=20" : "preset=fast,qp=26", "-pix_fmt", "yuv420p" });
        } else { // the same preset and constant quantiser with x265
            args.insert(args.end(),
                { "-c:v", "libx265", "-preset", quality ? "medium" : "fast", "-x265-params",
                    quality ? "qp=20" : "qp=26", "-pix_fmt", "yuv420p" });
        }
        args.insert(args.end(),
            { "-tag:v", "hvc1", "-c:a", "aac", "-b:a", quality ? "256k" : "192k", "-movflags",
                "+faststart" });
        break;
    }
    case RenderFormat::av1:
        args.insert(args.end(),
            { "-c:v", "libaom-av1", "-cpu-used", "7", "-row-mt", "1", "-threads", "4", "-b:v", "0", "-crf",
                quality ? "22" : "30", "-pix_fmt", pixfmt, "-c:a", "libopus", "-b:a",
                quality ? "192k" : "128k" });
        break;
    case RenderFormat::archive:
        args.insert(args.end(),
            { "-c:v", "ffv1", "-level", "3", "-slicecrc", "1", "-c:a", simple ? "pcm_f64le" : "pcm_f32le" });
        break;
    }
    return args;
}

const std::vector<std::string> quietStart { "-hide_banner", "-loglevel", "error", "-nostdin", "-y" };

// Splits [0, end) at some of the `cuts` into spans that each meet at most `limit` of the `ranges`
// (half-open, in the same unit; a cut is where a range begins); a span always reaches at least the next cut,
// so a place where more than `limit` ranges overlap gets a span of its own. The last span is open (end of
// -1).
std::vector<std::pair<std::int64_t, std::int64_t>> spans(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges, std::vector<std::int64_t> cuts,
    std::size_t limit)
{
    cuts.erase(
        std::remove_if(cuts.begin(), cuts.end(), [](std::int64_t cut) { return cut <= 0; }), cuts.end());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    auto meeting = [&](std::int64_t from, std::int64_t to) {
        std::size_t count = 0;
        for (const auto& range : ranges)
            count += range.first < to && range.second > from;
        return count;
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    std::int64_t from = 0;
    std::size_t next = 0;
    while (meeting(from, INT64_MAX) > limit && next < cuts.size()) {
        std::size_t end = next;
        while (end + 1 < cuts.size() && meeting(from, cuts[end + 1]) <= limit)
            ++end;
        result.emplace_back(from, cuts[end]);
        from = cuts[end];
        next = end + 1;
    }
    result.emplace_back(from, -1);
    return result;
}

} // namespace

std::vector<std::string> renderArgs(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format,
    bool quality, const std::string& output, const std::set<std::string>& encoders)
{
    timeline.validate();
    const GraphBasics basics(timeline, probes);
    std::vector<std::string> args = quietStart;
    args.insert(args.end(), { "-filter_complex_threads", "2" });
    const bool simple = passThrough(timeline);
    if (simple) {
        const MediumRef& medium = timeline.lanes[0].shots[0].medium;
        args.insert(args.end(), { "-i", fileArgument(*medium->file), "-map", "0:v:0", "-map", "0:a?" });
        if (format == RenderFormat::archive)
            args.insert(args.end(), { "-pix_fmt", "+" + probes.at(medium).pixel });
    } else {
        requireVideo(timeline);
        // One input per shot, seeked to the shot's source range: FFmpeg then holds no decoded frames
        // waiting for a shot's turn, whatever the order of the shots in their sources. A shot that a
        // shot above it interrupts is read once more for each later segment.
        const auto segments = pictureSegments(timeline, framesIn(timeline.duration(), timeline.fps));
        std::map<const Shot*, std::vector<std::size_t>> segmentsOf;
        for (std::size_t i = 0; i < segments.size(); ++i)
            if (segments[i].shot) segmentsOf[segments[i].shot].push_back(i);
        std::vector<std::string> chains;
        int input = 0, a = 0;
        std::string mixInputs;
        auto addInput = [&](const Shot& shot, std::int64_t from) {
            appendInput(args, shot, from);
            return std::to_string(input++);
        };
        for (const Lane& lane : timeline.lanes) {
            for (const Shot& shot : lane.shots) {
                if (!lane.audio && !probes.at(shot.medium).video) throw FormatError(cannotOpenVideoMessage);
                const auto shown = segmentsOf.find(&shot);
                if (shown == segmentsOf.end() && !basics.sounds(shot)) continue;
                // The pictures and the sound share an input where both begin at the shot's start.
                const std::int64_t seek
                    = shown == segmentsOf.end() ? shot.source : pictureSeek(shot, probes.at(shot.medium));
                const std::string k = addInput(shot, seek);
                if (shown != segmentsOf.end()) {
                    for (std::size_t n = 0; n < shown->second.size(); ++n) {
                        const PictureSegment& segment = segments[shown->second[n]];
                        chains.push_back(basics.segment(segment.from, segment.to, &shot,
                            n == 0 ? k : addInput(shot, seek), "v" + std::to_string(shown->second[n])));
                    }
                }
                if (basics.sounds(shot)) {
                    const std::string label = "s" + std::to_string(++a);
                    const std::string heard = seek == shot.source ? k : addInput(shot, shot.source);
                    chains.push_back(basics.sound(lane, shot, heard)
                        + placed(sampleAt(shot.start), 0, totalSamples(timeline)) + "[" + label + "]");
                    mixInputs += "[" + label + "]";
                }
            }
        }
        std::string labels;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (!segments[i].shot)
                chains.push_back(
                    basics.segment(segments[i].from, segments[i].to, nullptr, "", "v" + std::to_string(i)));
            labels += "[v" + std::to_string(i) + "]";
        }
        chains.push_back(basics.composed(labels, segments.size(), 0));
        std::string current = "composed";
        if (!timeline.grade.isNeutral()) {
            chains.push_back(basics.grade(current));
            current = "graded";
        }
        if (a > 0)
            chains.push_back(mixInputs + "amix=inputs=" + std::to_string(a)
                + ":normalize=0:dropout_transition=0,apad,atrim=duration=" + basics.total + "[audio]");
        args.insert(args.end(), { "-filter_complex", joined(chains), "-map", "[" + current + "]" });
        if (a > 0) args.insert(args.end(), { "-map", "[audio]" });
        args.insert(args.end(), { "-t", basics.total });
    }
    const auto encoding = encoderArgs(timeline, format, quality, basics.tenBit, simple, encoders);
    args.insert(args.end(), encoding.begin(), encoding.end());
    args.insert(args.end(), { "-fps_mode", "passthrough", fileArgument(output) });
    return args;
}

RenderPlan renderPlan(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format, bool quality,
    const std::string& output, const std::set<std::string>& encoders, const PieceFiles& files,
    PieceLimits limits)
{
    timeline.validate();
    RenderPlan plan;
    std::size_t shots = 0;
    for (const Lane& lane : timeline.lanes)
        shots += lane.shots.size();
    if (passThrough(timeline) || shots <= limits.wholeShots) {
        plan.whole = renderArgs(timeline, probes, format, quality, output, encoders);
        return plan;
    }
    requireVideo(timeline);
    const GraphBasics basics(timeline, probes);
    const double fps = timeline.fps;
    const std::int64_t mixEnd = totalSamples(timeline);

    // Pictures: spans of whole frames, each composed of the segments that show in it; a segment of
    // a shot is one input.
    const std::int64_t frameCount = framesIn(timeline.duration(), fps);
    const auto segments = pictureSegments(timeline, frameCount);
    std::vector<std::pair<std::int64_t, std::int64_t>> frameRanges, sampleRanges;
    std::vector<std::int64_t> frameCuts, sampleCuts;
    for (const PictureSegment& segment : segments) {
        if (segment.shot) frameRanges.push_back({ segment.from, segment.to });
        frameCuts.push_back(segment.from);
    }
    std::vector<std::pair<const Lane*, const Shot*>> sounding;
    for (const Lane& lane : timeline.lanes)
        for (const Shot& shot : lane.shots) {
            if (!lane.audio && !probes.at(shot.medium).video) throw FormatError(cannotOpenVideoMessage);
            if (basics.sounds(shot)) {
                const std::int64_t first = sampleAt(shot.start);
                sounding.push_back({ &lane, &shot });
                sampleRanges.push_back({ first, first + sampleAt(shot.length) + 48 });
                sampleCuts.push_back(first);
            }
        }

    for (auto [from, to] : spans(frameRanges, frameCuts, limits.pictureShots)) {
        if (from >= frameCount) break;
        if (to < 0 || to > frameCount) to = frameCount;
        std::vector<std::string> args = quietStart;
        args.insert(args.end(), { "-filter_complex_threads", "2" });
        std::vector<std::string> chains;
        std::string labels;
        int input = 0;
        std::size_t count = 0;
        for (const PictureSegment& segment : segments) {
            if (segment.from >= to || segment.to <= from) continue;
            const std::string label = "v" + std::to_string(count++);
            labels += "[" + label + "]";
            const Shot* shot = segment.shot;
            std::string k;
            if (shot) {
                k = std::to_string(input++);
                // One decoding thread per shot rather than one per core and one more: a piece opens
                // all its shots at once and each thread holds frames of its own, while the shots play
                // one after another. Two threads render no sooner and hold 100 MiB more for 12 shots.
                args.insert(args.end(), { "-threads", "1" });
                appendPieceInput(
                    args, *shot, probes.at(shot->medium), pictureSeek(*shot, probes.at(shot->medium)));
            }
            chains.push_back(
                basics.segment(std::max(from, segment.from), std::min(to, segment.to), shot, k, label));
        }
        chains.push_back(basics.composed(labels, count, from));
        std::string current = "composed";
        if (!timeline.grade.isNeutral()) {
            chains.push_back(basics.grade(current));
            current = "graded";
        }
        args.insert(args.end(), { "-filter_complex", joined(chains), "-map", "[" + current + "]" });
        if (format == RenderFormat::archive) {
            // Raw frames in NUT, which the encoder's list of pieces opens without being told their size.
            const std::string piece = files.piece(plan.picturePieces.size());
            args.insert(args.end(),
                { "-c:v", "rawvideo", "-f", "nut", "-fps_mode", "passthrough", fileArgument(piece) });
            plan.joinList
                += "file '" + ffconcatQuoted(std::filesystem::path(piece).filename().string()) + "'\n";
            plan.joinList += "duration " + formatReal(double(to - from) / fps) + "\n";
        } else {
            args.insert(args.end(),
                { "-f", "rawvideo", "-pix_fmt", basics.pixfmt, "-fps_mode", "passthrough",
                    fileArgument(files.frames) });
        }
        plan.picturePieces.push_back(std::move(args));
    }
    if (!plan.joinList.empty()) plan.joinList = "ffconcat version 1.0\n" + plan.joinList;

    // Sound: spans of whole samples. A shot that began in an earlier span is played again from its
    // start and its samples before the span are dropped, so every sample equals the one-pass mix.
    if (!sounding.empty()) {
        for (const auto& [from, open] : spans(sampleRanges, sampleCuts, limits.soundShots)) {
            const std::int64_t to = open < 0 ? mixEnd : std::min(open, mixEnd);
            std::vector<std::string> args = quietStart;
            std::vector<std::string> chains;
            std::string mixInputs;
            int input = 0;
            for (std::size_t i = 0; i < sounding.size(); ++i) {
                const auto [first, end] = sampleRanges[i];
                if (first >= to || end <= from) continue;
                const auto [lane, shot] = sounding[i];
                const std::string k = std::to_string(input++);
                // Only the sound is decoded. The pictures are still probed when the file is opened,
                // unless its header lists its streams.
                args.push_back("-vn");
                appendPieceInput(args, *shot, probes.at(shot->medium), shot->source);
                chains.push_back(
                    basics.sound(*lane, *shot, k) + placed(first, from, to - from) + "[s" + k + "]");
                mixInputs += "[s" + k + "]";
            }
            const std::string length = std::to_string(std::max<std::int64_t>(to - from, 0));
            chains.push_back(input == 0 ? "anullsrc=r=48000:cl=stereo,atrim=end_sample=" + length + "[audio]"
                                        : mixInputs + "amix=inputs=" + std::to_string(input)
                        + ":normalize=0:dropout_transition=0,apad,atrim=end_sample=" + length + "[audio]");
            // The archive's sound pieces write one after another into the pipe its encoder reads; the
            // lossy formats' pieces are appended to the sound file one by one.
            args.insert(args.end(),
                { "-filter_complex", joined(chains), "-map", "[audio]", "-c:a", "pcm_f32le", "-f", "f32le",
                    fileArgument(format == RenderFormat::archive ? files.sound : files.soundPiece) });
            plan.soundPieces.push_back(std::move(args));
            if (to >= mixEnd) break;
        }
    }

    plan.encoder = quietStart;
    if (format == RenderFormat::archive)
        // A frame is megabytes raw and the encoder is slower than the pieces: FFmpeg's usual queue of
        // eight read-ahead frames would only hold memory.
        plan.encoder.insert(plan.encoder.end(),
            { "-thread_queue_size", "2", "-f", "concat", "-safe", "0", "-i", fileArgument(files.list) });
    else
        plan.encoder.insert(plan.encoder.end(),
            { "-f", "rawvideo", "-pix_fmt", basics.pixfmt, "-video_size", basics.W + "x" + basics.H,
                "-framerate", rateText(fps), "-i", fileArgument(files.frames) });
    if (!sounding.empty())
        plan.encoder.insert(plan.encoder.end(),
            { "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", fileArgument(files.sound) });
    plan.encoder.insert(plan.encoder.end(), { "-map", "0:v" });
    if (!sounding.empty()) plan.encoder.insert(plan.encoder.end(), { "-map", "1:a" });
    plan.encoder.insert(plan.encoder.end(), { "-t", basics.total });
    const auto encoding = encoderArgs(timeline, format, quality, basics.tenBit, false, encoders);
    plan.encoder.insert(plan.encoder.end(), encoding.begin(), encoding.end());
    plan.encoder.insert(plan.encoder.end(), { "-fps_mode", "passthrough", fileArgument(output) });
    return plan;
}

EditTimeline exportTimeline(
    const EditTimeline& timeline, std::optional<double> fps, std::optional<std::int64_t> shortSide)
{
    const std::int64_t m = std::min(timeline.width, timeline.height);
    const double b = shortSide ? double(std::clamp<std::int64_t>(*shortSide, 1, m)) / double(m) : 1.0;
    std::int64_t width = timeline.width, height = timeline.height;
    if (b != 1.0) {
        width
            = 2 * std::clamp<std::int64_t>(*roundedInt64(double(timeline.width) * b / 2), 1, timeline.width);
        height = 2
            * std::clamp<std::int64_t>(*roundedInt64(double(timeline.height) * b / 2), 1, timeline.height);
    }
    // Lanes that are off (hidden, muted) are left out of what is rendered.
    std::vector<Lane> shown;
    for (const Lane& lane : timeline.lanes)
        if (lane.enabled) shown.push_back(lane);
    EditTimeline exported(timeline.name, fps.value_or(timeline.fps), width, height, std::move(shown));
    exported.grade = timeline.grade;
    return exported;
}

} // namespace reelwick
