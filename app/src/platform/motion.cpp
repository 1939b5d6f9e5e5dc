/*
 * Searches GTK settings text for the animation switch and keeps "not mentioned" apart from "on",
 * which lets the folder lookup go on to the next file.
 */
#include "platform/motion.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace reelwick {

namespace {
std::optional<bool> animationsSetting(const QString& settingsIni)
{
    static const QRegularExpression line(QStringLiteral("^\\s*gtk-enable-animations\\s*=\\s*(\\S+)\\s*$"),
        QRegularExpression::MultilineOption);
    // The last matching line wins: "=1" followed by "=0" gives false.
    std::optional<bool> enabled;
    auto matches = line.globalMatch(settingsIni);
    while (matches.hasNext()) {
        const QString value = matches.next().captured(1).toLower();
        // Only "false" (in any case) and "0" switch animations off; a value such as "no" counts as
        // on.
        enabled = !(value == QLatin1String("false") || value == QLatin1String("0"));
    }
    return enabled;
}
} // namespace

bool animationsOffIn(const QString& settingsIni)
{
    const auto enabled = animationsSetting(settingsIni);
    return enabled && !*enabled;
}

bool desktopReducedMotion(const QString& configFolder)
{
    const QString folder = configFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        : configFolder;
    for (const char* name : { "gtk-4.0/settings.ini", "gtk-3.0/settings.ini" }) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // The first file with the key decides: 1 under gtk-4.0 hides a 0 under gtk-3.0.
        if (const auto enabled = animationsSetting(QString::fromUtf8(file.readAll()))) return !*enabled;
    }
    return false;
}

} // namespace reelwick
