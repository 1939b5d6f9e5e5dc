// Packages: one ZIP file that carries a whole project. Written as a ".reelwick" (native manifest and
// every medium) or as a ZIP for another editor (its timeline description and the media of the shots);
// read from a package, from a ZIP another editor exported, or from a loose description file.
// Blocking: the studio runs these on a worker (see project_packages.h).
#pragma once

#include "model/timeline.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace reelwick {

enum class Destination { native, premiere, resolve, capcut, otio, otioz, edl, shotcut, kdenlive };

// Whether the written project holds its media; the others name media where they lie.
inline bool carriesMedia(Destination destination)
{
    return destination != Destination::otio && destination != Destination::edl;
}

inline constexpr std::int64_t descriptionLimit = 50'331'648; // 48 MiB
inline constexpr std::size_t candidateLimit = 64;
inline constexpr std::int64_t mediaEntryLimit = 68'719'476'736; // 64 GiB

extern const char* const damagedPackageMessage; // "Файл Reelwick повреждён или неполон."
extern const char* const tooLargeDescriptionMessage;
// A timeline with colours or image sequences saved to a format that cannot name them.
extern const char* const kindsNotCarriedMessage;

// The entry name of the n-th medium (from 1): "Media/" + n + "-" + fileName(name).
std::string mediaEntryName(std::size_t number, const Medium& medium);

// Writes the package for `destination` at `output` (replacing it): an EDL is one list, or a ZIP of one
// list per lane when the timeline does not fit one (see fitsOneEdl). `progress` gets the share of the
// archive written so far. Shots that overlap in a lane go to lanes of their own for formats that
// cannot overlap them (see holdsOverlaps). Throws FormatError for an invalid timeline or a medium
// without a file.
void writePackage(const EditTimeline& timeline, Destination destination, const std::filesystem::path& output,
    const std::function<void(double)>& progress = {});

// Whether the format keeps shots that overlap in one lane as they are (or deals them itself).
bool holdsOverlaps(Destination destination);

// What a save for `destination` changes or leaves out that the timeline holds: the shots moved off
// the lanes they overlap in, and the transitions and fades the format's writer does not write
// (CapCut and Kdenlive none, Shotcut all but dissolves).
LossTally savingLosses(const EditTimeline& timeline, Destination destination);

struct ReadOptions {
    // The frame rate of an edit decision list that does not say its own.
    std::optional<double> fps;
};

// Reads a project file; media found in it are extracted into `folder`, which must exist. Media that a
// loose OpenTimelineIO file or EDL names by a file URL or a path (relative to its folder) are taken
// from there. Throws EdlRateNeeded for a list without a rate when `options` give none.
std::vector<EditTimeline> readPackage(
    const std::filesystem::path& input, const std::filesystem::path& folder, const ReadOptions& options = {});

// The timelines of a loose description: Final Cut Pro 7 XML, OpenTimelineIO and EDL by name, a CapCut
// draft by content.
std::vector<EditTimeline> _parse(std::string_view name, std::string_view text, const ReadOptions& options = {});

} // namespace reelwick
