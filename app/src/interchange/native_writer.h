// Writing the native manifest of a timeline: sizes and hashes that are not already known are read
// from the media files on a worker thread; the manifest describes the timeline as it was when the
// write began.
#pragma once

#include "interchange/native_project.h"

#include <qcoro/qcorotask.h>

namespace reelwick {

// Throws FormatError("Укажите исходные файлы.") for a medium without a local file, and the file
// system's error when a file cannot be read.
QCoro::Task<std::string> writeNative(const EditTimeline& timeline, MediaPaths paths, StoredFiles cached = {});

} // namespace reelwick
