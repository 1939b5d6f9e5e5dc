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

void answerStagingCall(const MethodCall& call, const Responder& respond)
{
    if (call.method != QLatin1String("stagingDirectory") || !call.argument.isText()) {
        respond.notImplemented();
        return;
    }
    QString folder = makeStagingDirectory(*call.argument.asText());
    if (folder.isEmpty())
        respond.error(QStringLiteral("export"), QStringLiteral("Не удалось подготовить папку для ролика."));
    else
        respond.success(Value(folder));
}

} // namespace reelwick
