// Final Cut Pro 7 XML ("xmeml"), the interchange format that Premiere Pro and DaVinci Resolve read and
// write: every top-level sequence in, one sequence out.
#pragma once

#include "model/timeline.h"

#include <string>
#include <string_view>
#include <vector>

namespace reelwick {

// One validated timeline per usable sequence, in document order. Never fetches or expands
// anything: documents that declare entities are refused. Throws FormatError.
std::vector<EditTimeline> readXml(std::string_view text);

// A version 5 document with one sequence; the timeline must be valid and every medium mapped.
std::string writeXml(const EditTimeline& timeline, const MediaPaths& paths);

} // namespace reelwick
