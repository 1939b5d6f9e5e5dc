// What an assistant sees of a project and how its answer comes back: the snapshot (names, durations
// and the timeline's structure, never media), its revision (a hash of the snapshot's exact text), and
// the checked replacement of the lanes and grade by a timeline the assistant sent.
#pragma once

#include "core/json.h"
#include "model/timeline.h"

#include <string>
#include <vector>

namespace reelwick {

// Media in the order the assistant first saw them; positions never change. Append-only.
using SharedMedia = std::vector<MediumRef>;

// The snapshot of a timeline; every medium of the timeline is added to `sharedMedia` first.
Json mcpSnapshot(const EditTimeline& timeline, SharedMedia& sharedMedia);

// SHA-256 of the snapshot's compact text: 64 lowercase hexadecimal characters.
std::string revision(const Json& snapshot);

// Replaces the lanes and grade of `timeline` by the "tracks" and "grade" of `remote`, which may only
// point at entries of `sharedMedia`. Every check comes first: on failure (FormatError, TypeError) the
// timeline is as it was. Media the assistant has seen stay in the project as originals "mcp-N".
void applyRemote(EditTimeline& timeline, const SharedMedia& sharedMedia, const Json& remote);

} // namespace reelwick
