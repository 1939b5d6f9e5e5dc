// CapCut Desktop drafts: a draft's JSON description in, the four files of a new draft out.
#pragma once

#include "model/timeline.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reelwick {

// One validated timeline from "draft_info.json" / "draft_content.json" text. Throws FormatError
// (also for text that is not JSON) and TypeError for values of the wrong kind.
EditTimeline readDraft(std::string_view text);

// The files of a draft, in this order: "draft_info.json", "Timelines/<id>/draft_info.json" (the same
// text), "Timelines/project.json", "draft_meta_info.json". Every medium of the shots must be mapped.
std::vector<std::pair<std::string, std::string>> writeDraft(
    const EditTimeline& timeline, const MediaPaths& names);

// A new id in the upper-case version-4 UUID form, from a secure random source.
std::string draftId();

} // namespace reelwick
