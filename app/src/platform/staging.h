// Staging folders: a new, empty, hidden folder beside a file about to be written, on the same file
// system, so that the finished file reaches its place by one rename.
#pragma once

#include <QString>

namespace reelwick {

// Empty when the folder cannot be made.
QString makeStagingDirectory(const QString& chosenPath);

} // namespace reelwick
