// A new project from the user's videos: each copied into the working folder (hashed on the way) and
// measured, then laid end to end on one lane in the order picked.
#pragma once

#include "model/timeline.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace reelwick {

class FFmpegRunner;
class Messenger;

// The timeline of `videos`, named after the first and at its rate and size; their copies lie in `work`.
// Fails with "Не удалось открыть видео." for a file that holds no readable picture.
QCoro::Task<EditTimeline> timelineFromVideos(
    FFmpegRunner& runner, Messenger& messenger, QStringList videos, QString work);

} // namespace reelwick
