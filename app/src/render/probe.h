// What a render needs to know of each source: its streams, depth, start and key frames, read from
// the runner's media information (ffprobe's JSON) and its packet list.
#pragma once

#include "core/json.h"
#include "model/timeline.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reelwick {

struct SourceProbe {
    bool audio = false;
    std::int64_t depth = 8;
    std::string pixel = "yuv420p";
    bool video = false;
    std::int64_t audioStreams = 0;
    std::int64_t channels = 0; // of the first audio stream
    // The container's header lists every stream with its timing (MP4, MOV): a render in pieces opens
    // it without reading and decoding its first packets, which for hundreds of shots costs more
    // than their sound.
    bool headerListsStreams = false;
    // Seeking lands on a key frame (the container has an index of them). MPEG-TS and MPEG-PS seek to
    // any packet, and a decoder started there gives no picture before the next key frame.
    bool seeksToKeyFrames = true;
    std::int64_t startTime = 0; // of the container, in microseconds: where a cut at 0 reads from
    // The first video stream's time base (0/0: not known).
    std::int64_t timeBaseNum = 0, timeBaseDen = 0;
    // Where a container that does not seek to key frames has them, as (presentation, decoding)
    // times in microseconds, in decoding order; empty when not known.
    std::vector<std::pair<std::int64_t, std::int64_t>> keyFrames;
};
using ProbeMap = std::map<MediumRef, SourceProbe>;

extern const char* const cannotOpenVideoMessage; // "Не удалось открыть видео."

// The probe of a file from the runner's media information (nothing: the file could not be read).
SourceProbe sourceProbe(const std::optional<Json>& information);
// Whether FFmpeg's demuxer of a container (by its format name) seeks to key frames through an
// index of them: MP4/MOV, Matroska/WebM, AVI and MXF do.
bool seeksToKeyFrames(const std::string& formatName);
// The key frames in ffprobe's "pts_time,dts_time,flags" lines of a video stream's packets.
std::vector<std::pair<std::int64_t, std::int64_t>> keyFramesIn(const std::string& packets);

} // namespace reelwick
