/*
 * Turns ffprobe's output into the facts a render asks of each source, in two independent steps.
 * The media information becomes a SourceProbe, whose defaults stand wherever a field is missing or
 * has the wrong type, so that only absent information is an error. The packet list becomes key
 * frame times, which the probe built here leaves empty for the caller to fill. Times in both go
 * through one conversion to whole microseconds, so they can be compared directly.
 */
#include "render/probe.h"

#include "core/errors.h"
#include "core/numbers.h"

#include <set>
#include <string_view>

namespace reelwick {

const char* const cannotOpenVideoMessage = "Не удалось открыть видео.";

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
    // The whole name is compared, since ffprobe reports a demuxer's full list of aliases: "mp4"
    // alone would not match.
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
        // Without a comma `first` is npos and `first + 1` wraps to 0; the second search then finds
        // nothing either, and the line is skipped.
        const std::size_t first = line.find(','), second = line.find(',', first + 1);
        if (second == std::string_view::npos || line.find('K', second) == std::string_view::npos) continue;
        const auto pts = microsecondsIn(line.substr(0, first));
        const auto dts = microsecondsIn(line.substr(first + 1, second - first - 1));
        // "1.400000,1.320000,K__" gives {1400000, 1320000}. A packet without a decoding time takes
        // its presentation time for both; one without a presentation time is dropped.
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
            // The first video stream wins. The pointer refers into `information`, which outlives
            // it.
            if (*type == "video" && !video) video = &stream;
            if (*type == "audio") {
                // Tested before `audio` is set, so later audio streams raise the count but leave
                // `channels` alone.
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
            // Text or number, the value is parsed as text; one that does not parse leaves the
            // depth to the pixel format's name.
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
            // Both parts are stored together or not at all: "1/90000" gives 1 and 90000, while
            // "0/0" or text without a slash leaves both at 0.
            if (num && den && *num > 0 && *den > 0) {
                probe.timeBaseNum = *num;
                probe.timeBaseDen = *den;
            }
        }
        // A stated depth goes before the name; failing that, "yuv420p10le" gives 10 and "yuv420p"
        // gives 8.
        probe.depth = depth                               ? *depth
            : probe.pixel.find("10") != std::string::npos ? 10
            : probe.pixel.find("12") != std::string::npos ? 12
                                                          : 8;
    }
    return probe;
}

} // namespace reelwick
