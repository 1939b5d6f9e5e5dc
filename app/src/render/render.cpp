#include "render/render.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "movie_edit.h"

#include <cmath>
#include <cstdio>

namespace reelwick {

const char* const needsVideoLaneMessage = "Для рендера нужна видеодорожка.";
const char* const cannotOpenVideoMessage = "Не удалось открыть видео.";

namespace {

std::string fixed8(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", value);
    return text;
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
    if (video) {
        if (auto pixel = video->find("pix_fmt"); pixel != video->end() && pixel->is_string())
            probe.pixel = pixel->get<std::string>();
        std::optional<std::int64_t> depth;
        if (auto bits = video->find("bits_per_raw_sample"); bits != video->end()) {
            std::string text = bits->is_string() ? bits->get<std::string>() : writeJson(*bits);
            depth = parseDecimalInteger(text);
        }
        probe.depth = depth                               ? *depth
            : probe.pixel.find("10") != std::string::npos ? 10
            : probe.pixel.find("12") != std::string::npos ? 12
                                                          : 8;
    }
    return probe;
}

std::vector<std::string> renderArgs(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format,
    bool quality, const std::string& output, const std::set<std::string>& encoders)
{
    timeline.validate();
    bool tenBit = false;
    for (const auto& [medium, probe] : probes)
        tenBit = tenBit || probe.depth > 8;
    const std::string pixfmt = tenBit ? "yuv420p10le" : "yuv420p";
    const std::string W = std::to_string(timeline.width);
    const std::string H = std::to_string(timeline.height);
    const std::string total = _seconds(timeline.duration());

    std::vector<std::string> args { "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        "-filter_complex_threads", "2" };
    const bool simple = passThrough(timeline);
    if (simple) {
        const MediumRef& medium = timeline.lanes[0].shots[0].medium;
        args.insert(args.end(), { "-i", fileArgument(*medium->file), "-map", "0:v:0", "-map", "0:a?" });
        if (format == RenderFormat::archive)
            args.insert(args.end(), { "-pix_fmt", "+" + probes.at(medium).pixel });
    } else {
        bool anyVideoShot = false;
        for (const Lane& lane : timeline.lanes)
            anyVideoShot = anyVideoShot || (!lane.audio && !lane.shots.empty());
        if (!anyVideoShot) throw FormatError(needsVideoLaneMessage);

        // One input per shot, seeked to the shot's source range: FFmpeg then holds no decoded frames
        // waiting for a shot's turn, whatever the order of the shots in their sources.
        std::vector<std::string> chains;
        chains.push_back("color=c=black:s=" + W + "x" + H + ":r=" + fixed8(timeline.fps) + ":d=" + total
            + ",format=" + pixfmt + "[base]");
        std::string current = "base";
        int input = 0, v = 0, a = 0;
        std::string mixInputs;
        const std::map<const Shot*, int> pairs = stereoPairs(timeline);
        for (const Lane& lane : timeline.lanes) {
            for (const Shot& shot : lane.shots) {
                const SourceProbe& probe = probes.at(shot.medium);
                const std::string k = std::to_string(input++);
                const std::string spanSeconds = _seconds(shot.span);
                args.insert(args.end(),
                    { "-ss", _seconds(shot.source), "-t", spanSeconds, "-i",
                        fileArgument(*shot.medium->file) });
                const std::string t0 = _seconds(shot.start);
                const std::string t1 = _seconds(shot.start + shot.length);
                const double rate = double(shot.span) / double(shot.length);
                if (!lane.audio) {
                    if (!probe.video) throw FormatError(cannotOpenVideoMessage);
                    const std::string label = "v" + std::to_string(++v);
                    chains.push_back("[" + k + ":v:0]trim=start=" + _seconds(0) + ":end=" + spanSeconds
                        + ",setpts=(PTS-STARTPTS)/" + formatReal(rate) + "+" + t0 + "/TB,scale=w=" + W
                        + ":h=" + H + ":force_original_aspect_ratio=decrease:force_divisible_by=2,pad=" + W
                        + ":" + H + ":(ow-iw)/2:(oh-ih)/2,setsar=1[" + label + "]");
                    const std::string next = "p" + std::to_string(v);
                    chains.push_back("[" + current + "][" + label + "]overlay=format="
                        + (tenBit ? "yuv420p10" : "yuv420") + ":eof_action=pass:repeatlast=0:enable='gte(t,"
                        + t0 + ")*lt(t," + t1 + ")'[" + next + "]");
                    current = next;
                }
                if (probe.audio && shot.volume > 0) {
                    // `channel` picks the source's sound: one side of a stereo pair, another audio
                    // stream, or one channel of the first stream; channel 1 alone is the first stream.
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
                    std::string filters = pick + "atrim=start=" + _seconds(0) + ":end=" + spanSeconds
                        + ",asetpts=PTS-STARTPTS";
                    if (std::fabs(rate - 1) > 0.00001) filters += "," + _tempo(rate);
                    filters += ",aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo";
                    if (side != pairs.end())
                        filters += side->second == 0 ? ",pan=stereo|c0=c0" : ",pan=stereo|c1=c1";
                    filters += ",volume=" + formatReal(shot.volume)
                        + ",atrim=duration=" + _seconds(shot.length) + ",adelay="
                        + std::to_string(*roundedInt64(double(shot.start) * 48000.0 / 1000000.0)) + "S:all=1";
                    const std::string label = "s" + std::to_string(++a);
                    chains.push_back("[" + k + ":" + stream + "]" + filters + "[" + label + "]");
                    mixInputs += "[" + label + "]";
                }
            }
        }
        if (!timeline.grade.isNeutral()) {
            // The offset rides in the alpha column on frames with an opaque alpha, so it is summed
            // with the matrix before the one clamp at the end; a separate step after the mixer would
            // clamp first and turn highlights grey.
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
            chains.push_back("[" + current + "]format=gbrap16le,colorchannelmixer=" + mixer
                + ",format=" + pixfmt + "[graded]");
            current = "graded";
        }
        if (a > 0)
            chains.push_back(mixInputs + "amix=inputs=" + std::to_string(a)
                + ":normalize=0:dropout_transition=0,apad,atrim=duration=" + total + "[audio]");
        std::string graph;
        for (const auto& chain : chains)
            graph += (graph.empty() ? "" : ";") + chain;
        args.insert(args.end(), { "-filter_complex", graph, "-map", "[" + current + "]" });
        if (a > 0) args.insert(args.end(), { "-map", "[audio]" });
        args.insert(args.end(), { "-t", total });
    }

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
    args.insert(args.end(), { "-fps_mode", "passthrough", fileArgument(output) });
    return args;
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
    EditTimeline exported(timeline.name, fps.value_or(timeline.fps), width, height, timeline.lanes);
    exported.grade = timeline.grade;
    return exported;
}

} // namespace reelwick
