// CMX 3600 edit decision lists: the oldest common cut list. One picture track and two sound channels,
// reels of eight characters, timecodes without a frame rate of their own.
#pragma once

#include "core/errors.h"
#include "model/timeline.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reelwick {

extern const char* const notEdlMessage;
extern const char* const edlRateMessage;
extern const char* const edlLanesWarning;

// Thrown when a list does not say its frame rate and none was given.
class EdlRateNeeded : public FormatError {
public:
    EdlRateNeeded()
        : FormatError(edlRateMessage)
    {
    }
};

// The rates offered when a list does not say its own, and the one offered first (25).
inline constexpr double edlRates[] = { 24000.0 / 1001.0, 24, 25, 30000.0 / 1001.0, 30 };
inline constexpr int edlDefaultRate = 2;

// The rate a list says by itself: drop-frame timecode is 29.97 (59.94 where frames reach 30).
std::optional<double> edlRate(std::string_view text);

// A validated timeline; `fps` is needed unless the list says its rate. Media are named by the
// "SOURCE FILE" comment, else the "FROM CLIP NAME" comment, else the reel. Throws FormatError
// (EdlRateNeeded when the rate is missing).
EditTimeline readEdl(std::string_view text, std::optional<double> fps, const std::string& name = "EDL");

// Whether one list can hold the timeline: one picture lane and at most two sound lanes that are on.
bool fitsOneEdl(const EditTimeline& timeline);

// The lists of a timeline as (file name, text): one "<name>.edl" when it fits, else one list per lane
// that is on ("<name> - V1.edl", "<name> - A1.edl", …). Muted sound shots are left out.
std::vector<std::pair<std::string, std::string>> writeEdl(const EditTimeline& timeline);

} // namespace reelwick
