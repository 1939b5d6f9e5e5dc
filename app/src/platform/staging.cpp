#include "platform/staging.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace reelwick {

QString makeStagingDirectory(const QString& chosenPath)
{
    QDir folder = QFileInfo(chosenPath).absoluteDir();
    const QString name
        = QStringLiteral(".reelwick-staging-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!folder.exists() || !folder.mkdir(name)) return {};
    return folder.filePath(name);
}

} // namespace reelwick
