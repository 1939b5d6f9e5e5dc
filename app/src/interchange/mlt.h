// MLT XML, the project form of Shotcut (.mlt) and Kdenlive (.kdenlive), and what melt renders.
#pragma once

#include "model/timeline.h"

#include <string>
#include <string_view>
#include <vector>

namespace reelwick {

extern const char* const notMltMessage;

// The timeline of the document's main tractor (the last one): its tracks in order become lanes, a
// track made of two playlists (as Kdenlive writes them) one lane. Times are read as MLT reads them,
// in frames of the profile's exact rate. Media keep their resource as written; nothing is looked up.
// Documents that declare entities are refused. Throws FormatError.
std::vector<EditTimeline> readMlt(std::string_view text);

// A Shotcut project of the timeline; each medium named by `paths` (relative to the project file).
std::string writeShotcut(const EditTimeline& timeline, const MediaPaths& paths);

// A Kdenlive document (version 1.04) of the timeline; media named as for Shotcut.
std::string writeKdenlive(const EditTimeline& timeline, const MediaPaths& paths);

} // namespace reelwick
