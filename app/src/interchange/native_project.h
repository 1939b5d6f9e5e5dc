// The native manifest "Reelwick.json": a timeline as one JSON document whose assets name media
// files beside it in "Media/". Composing and checking it is pure; `writeNative` adds the sizes and
// hashes that are not known yet, reading the files on a worker.
#pragma once

#include "core/json.h"
#include "model/timeline.h"

#include <map>
#include <optional>
#include <string>

namespace reelwick {

extern const char* const manifestFileName; // "Reelwick.json"
extern const char* const newerFormatMessage;


// What is known of a medium's stored file.
struct StoredFile {
    std::optional<std::int64_t> bytes;
    std::optional<std::string> sha256;
};
using StoredFiles = std::map<MediumRef, StoredFile>;

// A sequence is stored as its frames, each a file; its size is theirs together and its SHA-256 that
// of their own digests, one line each ("<64 hex>\n"), in order.
std::string sequenceDigest(const std::vector<std::string>& frameDigests);

// The manifest text of a timeline whose every medium of `allMedia` has a path and a complete
// StoredFile (bytes and sha256).
std::string composeNative(const EditTimeline& timeline, const MediaPaths& paths, const StoredFiles& files);

// A validated timeline from a decoded manifest object; its media have no `file`. Throws FormatError.
EditTimeline readNative(const Json& manifest);

} // namespace reelwick
