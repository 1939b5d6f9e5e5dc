// The graded export of a movie edit: cuts of one source played in order, each at its speed (pitch
// kept), muted cuts without sound, sound kept in step with the picture, and the colour matrix applied
// to every frame unless it is the identity. Written as an MP4 with the index in front, H.264 + AAC,
// by the ffmpeg program (an argument list, never a shell).
#pragma once

#include "model/movie_edit.h"
#include "platform/value.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace reelwick::host {

// A cut list that cannot be exported.
struct EditInvalid : std::runtime_error {
    EditInvalid()
        : std::runtime_error("The operation couldn’t be completed. (EditError error 0.)")
    {
    }
};

struct ExportRequest {
    QString source;
    QString target;
    Value::List clips; // maps of numbers and booleans; checked when the export is built
    ColorMatrix matrix {};
    std::int64_t referenceEnd = 0; // the edit's full duration, ms
};

// The checks of the channel argument; nothing when it is malformed.
std::optional<ExportRequest> exportRequest(const Value& argument);

// The streams of the source, in seconds.
// Times in seconds from the start of the file as a player (and FFmpeg's input) shows it: 0 is the
// container's start time, also where MPEG-TS and AVCHD files start near 1.4 s.
struct SourceTracks {
    bool video = false;
    double videoStart = 0, videoEnd = 0;
    double frameRate = 0; // of the picture; 0 when unknown
    bool audio = false;
    double audioStart = 0, audioEnd = 0;
    // For a container that seeks to any packet (MPEG-TS, MPEG-PS), where the picture's key frames
    // are, as (presentation, decoding) times in decoding order; empty for one that seeks to key frames.
    std::vector<std::pair<double, double>> keyFrames;
};
std::optional<SourceTracks> sourceTracks(const QString& file);

// The ffmpeg arguments of the export; throws EditInvalid for a cut list that cannot be built.
QStringList exportArguments(const ExportRequest& request, const SourceTracks& tracks);

// The commands of an export, run one after another. An edit with many cuts that go back renders in
// lossless pieces joined by a last command; `files` are the pieces and the list (`listText`, to be
// written at `list` before the last command), removed when the export ends.
struct ExportSteps {
    std::vector<QStringList> commands;
    QStringList files;
    QString list;
    QString listText;
};
ExportSteps exportSteps(
    const ExportRequest& request, const SourceTracks& tracks, std::size_t readingsPerPiece = 8);

// Length of the exported composition in seconds (for checks and progress).
double compositionSeconds(const ExportRequest& request, const SourceTracks& tracks);

} // namespace reelwick::host
