// The render command builder: the complete FFmpeg argument list that turns a timeline into one video
// file (HEVC/MP4, AV1/WebM or a lossless FFV1/Matroska archive), plus the small helpers around it.
// Pure: what the installed FFmpeg offers and what each source holds are inputs.
#pragma once

#include "core/json.h"
#include "model/timeline.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace reelwick {

enum class RenderFormat { hevc, av1, archive };

struct SourceProbe {
    bool audio = false;
    std::int64_t depth = 8;
    std::string pixel = "yuv420p";
    bool video = false;
    std::int64_t audioStreams = 0;
    std::int64_t channels = 0; // of the first audio stream
};
using ProbeMap = std::map<MediumRef, SourceProbe>;

extern const char* const needsVideoLaneMessage; // "Для рендера нужна видеодорожка."
extern const char* const cannotOpenVideoMessage; // "Не удалось открыть видео."

// The probe of a file from the runner's media information (nothing: the file could not be read).
SourceProbe sourceProbe(const std::optional<Json>& information);

// The arguments for ffmpeg (without the program name). `encoders` are the encoders the installed
// ffmpeg offers: where an encoder the studio prefers is missing, the nearest one that exists is used.
std::vector<std::string> renderArgs(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format,
    bool quality, const std::string& output, const std::set<std::string>& encoders);

// The timeline to render at a chosen frame rate and short side; shares lanes, shots and media.
EditTimeline exportTimeline(
    const EditTimeline& timeline, std::optional<double> fps, std::optional<std::int64_t> shortSide);

// One or more comma-separated atempo filters for a speed factor.
std::string _tempo(double factor);
// Microseconds as seconds with exactly 6 decimals.
std::string _seconds(std::int64_t microseconds);

} // namespace reelwick
