// OpenTimelineIO: a timeline's JSON ("content.otio" inside an .otioz bundle) in, one Timeline out.
#pragma once

#include "model/timeline.h"

#include <string>
#include <string_view>
#include <vector>

namespace reelwick {

extern const char* const notOtioMessage;

// One validated timeline per Timeline in the text (a SerializableCollection may hold several). Media
// keep their reference's target URL or path as `path`; nothing is looked up. The `NaN`, `Infinity`
// and `-Infinity` that OpenTimelineIO writes read as null. Throws FormatError.
std::vector<EditTimeline> readOtio(std::string_view text);

// A Timeline with one track per lane (a lane whose shots overlap takes several tracks); each medium's
// target URL is `paths` for it: a relative path inside a bundle, a file URL for a loose file.
std::string writeOtio(const EditTimeline& timeline, const MediaPaths& paths);

// "file:///…" for an absolute local path, percent-encoded.
std::string fileUrl(const std::string& absolutePath);

} // namespace reelwick
