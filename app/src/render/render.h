// The render command builder: the complete FFmpeg argument list that turns a timeline into one video
// file (HEVC/MP4, AV1/WebM or a lossless FFV1/Matroska archive) or its sound alone (FLAC), whole or
// in pieces. A timeline without pictures renders black pictures under its sound.
// Pure: what the installed FFmpeg offers and what each source holds are inputs.
#pragma once

#include "core/time.h"
#include "model/timeline.h"
#include "model/timeline_frames.h"
#include "render/encoders.h"
#include "render/probe.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace reelwick {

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




} // namespace reelwick
