// What the host reads from media files with the FFmpeg libraries: the nominal frame rate of the first
// video stream, and small preview pictures decoded at exact times. Blocking; run on a worker.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace reelwick::host {

// The frame rate as the media framework states it: a 32-bit real widened to double (29.97 arrives
// as 29.969999313354492). Nothing for a file without video or that cannot be read.
std::optional<double> frameRate(const QString& file);

struct PreviewRange {
    int count; // 12 over the whole file, 10 over a range
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs; // the file's duration when absent
};

// One JPEG (quality 0.7, fitted in 144 × 96, rotation applied) per middle of `count` equal slices of
// the range; an entry is empty when its picture cannot be made. A file that cannot be opened gives
// `count` empty entries.
std::vector<std::optional<QByteArray>> previewPictures(const QString& file, const PreviewRange& range);

// The times (ms, exact fractions) at which the pictures are taken.
std::vector<double> previewTimes(double startMs, double endMs, int count);

} // namespace reelwick::host
