// The media of a timeline whose files were not found, and relinking them: one file picked for one
// medium locates every other missing medium that lies in the same folder.
#pragma once

#include "model/timeline.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace reelwick {

std::vector<MediumRef> missingMedia(const EditTimeline& timeline);
// Their names, as the missing media list shows them.
QStringList missingNames(const EditTimeline& timeline);

// Points `medium` at `picked`, then every other missing medium of `timeline` at a readable file of its
// name (or of its path's file name) in the folder of `picked`. Returns how many media were located.
int relinkBeside(const EditTimeline& timeline, const MediumRef& medium, const QString& picked);

} // namespace reelwick
