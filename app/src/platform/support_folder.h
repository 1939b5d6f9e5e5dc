// The editor support folder: where the profile, the project library and stored edits live.
#pragma once

#include <QString>

namespace reelwick {

// The program's application data folder. Throws FileSystemError when the platform gives none.
QString editorSupportDirectory();

} // namespace reelwick
