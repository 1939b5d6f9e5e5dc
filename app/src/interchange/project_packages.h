// Packing and unpacking on a worker thread: the worker gets its own copy of the timeline and hands
// back timelines nobody else holds; the UI thread only awaits.
#pragma once

#include "interchange/package.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace reelwick {

QCoro::Task<> packProject(const EditTimeline& timeline, Destination destination, QString output);
QCoro::Task<std::vector<EditTimeline>> unpackProject(QString input, QString folder, ReadOptions options = {});

} // namespace reelwick
