// The notes that name what a file could not carry, one per kind with its count, in the interface
// language: "Titles: 3".
#pragma once

#include "model/timeline.h"

#include <QStringList>

namespace reelwick {

QStringList lossNotes(const LossTally& losses);

// What a timeline's file held that it does not: its losses, then the advice its reader gave.
QStringList timelineNotes(const EditTimeline& timeline);

} // namespace reelwick
