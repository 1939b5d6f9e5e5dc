/*
 * Supplies the text pieces of an FFmpeg command: its opening options, its file names and the
 * arguments that choose codecs and quality. The encoding arguments follow from the format first
 * and, for HEVC, also from the bit depth and the encoders at hand. Whether a timeline passes
 * through is answered apart from that: the caller hands the answer on as `simple`, which changes
 * the archive's sound alone.
 */
#include "render/encoders.h"

#include "core/numbers.h"

#include <algorithm>
#include <cmath>

namespace reelwick {

const std::vector<std::string> quietStart { "-hide_banner", "-loglevel", "error", "-nostdin", "-y" };

std::string fileArgument(const std::string& path)
{
    return "file:" + path;
}

// Gives the inside of the quotes alone, so the caller writes the outer pair: a'b becomes a'\''b.
std::string ffconcatQuoted(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
}

bool passThrough(const EditTimeline& timeline)
{
    // A lone still, colour or image sequence has no video stream to play as it is, even where its
    // sizes and times match.
    if (timeline.lanes.size() == 1 && timeline.lanes[0].shots.size() == 1
        && timeline.lanes[0].shots[0].medium->kind != MediumKind::video)
        return false;
    // Must come before the indexing below, which relies on one lane holding one shot.
    if (timeline.lanes.size() != 1 || timeline.lanes[0].audio || timeline.lanes[0].shots.size() != 1)
        return false;
    const Shot& shot = timeline.lanes[0].shots[0];
    const Medium& medium = *shot.medium;
    // Equal span and length mean normal speed. The frame rate alone has a tolerance, so 23.976
    // still matches 24000/1001.
    return shot.start == 0 && shot.source == 0 && shot.span == medium.duration && shot.span == shot.length
        && shot.volume == 1.0 && timeline.grade.isNeutral() && medium.width == timeline.width
        && medium.height == timeline.height && std::fabs(medium.fps - timeline.fps) < 0.0001
        && shot.fadeIn.length == 0 && shot.fadeOut.length == 0;
}

namespace {

// Bits per pixel and frame: 1920 × 1080 at 25 gives 8,294,400 bit/s with `quality` and 5,184,000
// without. A 320 × 180 picture at 25 would get 144,000 and is raised to 500,000.
std::int64_t hevcBitRate(const EditTimeline& timeline, bool quality)
{
    double rate = double(timeline.width) * double(timeline.height) * timeline.fps * (quality ? 0.16 : 0.1);
    rate = std::clamp(rate, 500000.0, 180000000.0);
    return *roundedInt64(rate);
}

} // namespace

std::vector<std::string> encoderArgs(const EditTimeline& timeline, RenderFormat format, bool quality,
    bool tenBit, bool simple, const std::set<std::string>& encoders)
{
    const std::string pixfmt = tenBit ? "yuv420p10le" : "yuv420p";
    std::vector<std::string> args;
    switch (format) {
    case RenderFormat::hevc: {
        const std::string rate = std::to_string(hevcBitRate(timeline, quality));
        if (tenBit) {
            // `-allow_sw` lets VideoToolbox encode in software where the hardware can't; p010le is
            // the 10-bit layout it takes.
            if (encoders.count("hevc_videotoolbox"))
                args.insert(args.end(),
                    { "-c:v", "hevc_videotoolbox", "-allow_sw", "1", "-profile:v", "main10", "-pix_fmt",
                        "p010le", "-b:v", rate });
            else // the software encoder at the same profile and bit rate
                args.insert(args.end(),
                    { "-c:v", "libx265", "-profile:v", "main10", "-pix_fmt", "yuv420p10le", "-b:v", rate });
        } else if (encoders.count("libkvazaar")) {
            // The 8-bit branches fix the quantiser, so the bit rate worked out above plays no part
            // in them.
            args.insert(args.end(),
                { "-c:v", "libkvazaar", "-kvazaar-params",
                    quality ? "preset=medium,qp=20" : "preset=fast,qp=26", "-pix_fmt", "yuv420p" });
        } else { // the same preset and constant quantiser with x265
            args.insert(args.end(),
                { "-c:v", "libx265", "-preset", quality ? "medium" : "fast", "-x265-params",
                    quality ? "qp=20" : "qp=26", "-pix_fmt", "yuv420p" });
        }
        // Shared by all the HEVC encoders: Apple's players want the hvc1 tag, and faststart moves
        // the index to the front so that playback can begin before the whole file is read.
        args.insert(args.end(),
            { "-tag:v", "hvc1", "-c:a", "aac", "-b:a", quality ? "256k" : "192k", "-movflags",
                "+faststart" });
        break;
    }
    case RenderFormat::av1:
        // A zero bit rate makes `-crf` a pure constant-quality mode; without it the rate would cap
        // the quality. A lower number is better.
        args.insert(args.end(),
            { "-c:v", "libaom-av1", "-cpu-used", "7", "-row-mt", "1", "-threads", "4", "-b:v", "0", "-crf",
                quality ? "22" : "30", "-pix_fmt", pixfmt, "-c:a", "libopus", "-b:a",
                quality ? "192k" : "128k" });
        break;
    case RenderFormat::archive:
        // FFV1 is lossless, so `quality` has no effect here; version 3 is what allows a checksum
        // in each slice.
        args.insert(args.end(),
            { "-c:v", "ffv1", "-level", "3", "-slicecrc", "1", "-c:a", simple ? "pcm_f64le" : "pcm_f32le" });
        break;
    case RenderFormat::flac:
        // 24 bits keep what the 32-bit float mix holds above the noise of any real recording.
        args.insert(args.end(), { "-c:a", "flac", "-sample_fmt", "s32", "-bits_per_raw_sample", "24" });
        break;
    }
    return args;
}

} // namespace reelwick
