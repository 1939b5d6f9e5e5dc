// The encoders of each render format and the arguments FFmpeg takes for them, with the few rules
// every command shares (how a file is named, how a command starts).
#pragma once

#include "model/timeline.h"

#include <set>
#include <string>
#include <vector>

namespace reelwick {

// `flac` is the sound alone.
enum class RenderFormat { hevc, av1, archive, flac };

// Every command starts quietly, answers nothing and overwrites its output.
extern const std::vector<std::string> quietStart;

// File names are arguments, and "file:" keeps a name that begins with "-" from being an option.
std::string fileArgument(const std::string& path);
// A name inside single quotes of an FFmpeg concat list; a quote ends the quoting, is escaped, and
// quoting resumes.
std::string ffconcatQuoted(const std::string& name);

// A single shot that plays its whole medium as it is: it renders without a filter graph.
bool passThrough(const EditTimeline& timeline);

// The encoding arguments of a format. `encoders` are those the installed ffmpeg offers: where an
// encoder the studio prefers is missing, the nearest one that exists is used. A pass-through
// (`simple`) archive keeps its sound in 64-bit floats.
std::vector<std::string> encoderArgs(const EditTimeline& timeline, RenderFormat format, bool quality,
    bool tenBit, bool simple, const std::set<std::string>& encoders);

} // namespace reelwick
