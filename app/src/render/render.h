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

extern const char* const needsVideoLaneMessage; // "Для рендера нужна видеодорожка."
extern const char* const cannotOpenVideoMessage; // "Не удалось открыть видео."

// The probe of a file from the runner's media information (nothing: the file could not be read).
SourceProbe sourceProbe(const std::optional<Json>& information);
// Whether FFmpeg's demuxer of a container (by its format name) seeks to key frames through an
// index of them: MP4/MOV, Matroska/WebM, AVI and MXF do.
bool seeksToKeyFrames(const std::string& formatName);
// The key frames in ffprobe's "pts_time,dts_time,flags" lines of a video stream's packets.
std::vector<std::pair<std::int64_t, std::int64_t>> keyFramesIn(const std::string& packets);

// The arguments for ffmpeg (without the program name). `encoders` are the encoders the installed
// ffmpeg offers: where an encoder the studio prefers is missing, the nearest one that exists is used.
std::vector<std::string> renderArgs(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format,
    bool quality, const std::string& output, const std::set<std::string>& encoders);

// A long timeline renders in pieces, so that memory depends on how many shots play at once and not
// on how many there are. Each picture piece renders a span of whole frames, raw, and one encoder
// encodes them all: it sees one unbroken stream and starts once (an FFV1 encoder of 1080p takes
// about a second to start). For the lossless archive each piece writes into a named pipe of its own,
// which the encoder's list of pieces opens in turn, so a piece opens its sources while the one
// before it renders; for the lossy formats the pieces write one after another into one named pipe.
// Each sound piece mixes a span of whole samples, raw; in order, they are the sound of the result.
// Frames and samples equal those of one pass over the whole timeline.
struct PieceFiles {
    std::string frames; // the named pipe of raw pictures
    std::string pictures; // the named pipe of the archive's picture piece n is `piece(n)`
    std::string list; // the list of the archive's picture pieces
    std::string piece(std::size_t n) const { return pictures + std::to_string(n) + ".nut"; }
    // The whole sound, raw 32-bit float stereo at 48 kHz: for the archive a named pipe the sound
    // pieces write into one after another, for the lossy formats a file.
    std::string sound;
    std::string soundPiece; // lossy formats: each sound piece is written here, then appended to `sound`
};
struct PieceLimits {
    // Shots a picture piece decodes. Each costs its piece about 20 MiB at 1080p, and each piece
    // about half a second of opening its sources.
    std::size_t pictureShots = 11;
    std::size_t soundShots = 16; // shots a sound piece mixes
    std::size_t wholeShots = 12; // the most rendered in one pass, without pieces
};
struct RenderPlan {
    std::vector<std::string> whole; // one command for the whole timeline, when it is small
    // Run in order: beside the picture pieces for the archive, before them for the lossy formats
    // (whose encoder reads the finished sound).
    std::vector<std::vector<std::string>> soundPieces;
    std::vector<std::vector<std::string>> picturePieces; // run in order
    // `encoder` runs while the picture pieces write into their pipes. With a `joinList` (the text of
    // `PieceFiles::list`) it reads the pieces through that list.
    std::string joinList;
    std::vector<std::string> encoder;
};
RenderPlan renderPlan(const EditTimeline& timeline, const ProbeMap& probes, RenderFormat format, bool quality,
    const std::string& output, const std::set<std::string>& encoders, const PieceFiles& files,
    PieceLimits limits = {});

// The timeline to render at a chosen frame rate and short side; shares lanes, shots and media.
EditTimeline exportTimeline(
    const EditTimeline& timeline, std::optional<double> fps, std::optional<std::int64_t> shortSide);

// The frame rate as a fraction FFmpeg reads back exactly (for the rates cameras and editors use).
std::pair<std::int64_t, std::int64_t> rationalRate(double fps);
// The rate as FFmpeg writes a fraction ("30000/1001").
std::string rateText(double fps);
// The frames of a render `microseconds` long at `fps`, as FFmpeg's "-t" counts them: the length in
// frames rounded to the nearest, halves away from zero.
std::int64_t framesIn(std::int64_t microseconds, double fps);
// The first frame of a canvas at `fps` whose time is at or after `microseconds`.
std::int64_t firstFrameFrom(std::int64_t microseconds, double fps);

// A run of canvas frames [from, to) that shows one shot, or black (no shot).
struct PictureSegment {
    const Shot* shot = nullptr;
    std::int64_t from = 0, to = 0;
};
// What the picture shows, frame by frame, as runs: at each frame the shot of the highest lane that
// plays there (a later shot of a lane above an earlier one), or black where none does. Every shot
// fills the whole frame, so nothing under it shows.
std::vector<PictureSegment> pictureSegments(const EditTimeline& timeline, std::int64_t frameCount);

// One or more comma-separated atempo filters for a speed factor.
std::string _tempo(double factor);
// Microseconds as seconds with exactly 6 decimals.
std::string _seconds(std::int64_t microseconds);

} // namespace reelwick
