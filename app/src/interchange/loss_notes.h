// The notes that name what a file could not carry, one per kind with its count, in the interface
// language: "Titles: 3".
#pragma once

#include "model/losses.h"

#include <QStringList>

namespace reelwick {

QStringList lossNotes(const LossTally& losses);

} // namespace reelwick
