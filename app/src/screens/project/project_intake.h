// New media for a project: each file copied into the project's working folder (hashed on the way)
// and measured as what it is (a video, a still picture, a sound). A new project lays its pictures end
// to end on one lane in the order picked, and its sounds on a sound lane below.
#pragma once

#include "core/json.h"
#include "model/timeline.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace reelwick {

class FFmpegRunner;
class Messenger;

// How long a still picture lasts when it is put on a timeline.
constexpr std::int64_t stillLength = 5'000'000;

// What ffprobe's description of a file says of it. Throws FormatError("Не удалось открыть видео.")
// for a file with neither pictures nor sound, or a video or sound without a length.
struct MediaFacts {
    MediumKind kind = MediumKind::video;
    std::int64_t duration = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};
MediaFacts mediaFacts(const std::optional<Json>& information);

// A medium of `source` copied into `folder` as "<key>-<name>", measured; `key` is its reference.
QCoro::Task<MediumRef> takeMedium(
    FFmpegRunner& runner, Messenger& messenger, QString source, QString folder, std::string key);

// The timeline of `files`, named after the first and at the first video's rate and size (a still's
// size at 25 frames a second without one); their copies lie in `work`.
QCoro::Task<EditTimeline> timelineFromMedia(
    FFmpegRunner& runner, Messenger& messenger, QStringList files, QString work);

// The file name extensions the open panel offers for new media: videos, pictures and sounds.
QStringList mediaExtensions();

// The length of a new shot of a medium: a still's default, else the medium's own.
std::int64_t newShotLength(const Medium& medium);

} // namespace reelwick
