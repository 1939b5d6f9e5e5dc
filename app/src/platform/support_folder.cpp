/*
 * Asks Qt for the per-application data path and throws on an empty answer; it creates no folder.
 */
#include "platform/support_folder.h"

#include "core/errors.h"

#include <QStandardPaths>

namespace reelwick {

QString editorSupportDirectory()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) throw FileSystemError("no application data folder", "");
    return folder;
}

} // namespace reelwick
