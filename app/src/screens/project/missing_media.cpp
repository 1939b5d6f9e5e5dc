/*
 * Collects the media of a timeline that are not located and repairs them through the shared
 * handles, so a relink is visible in the timeline itself although it is passed as const.
 */
#include "screens/project/missing_media.h"


#include <QDir>
#include <QFileInfo>
#include <optional>

namespace reelwick {

namespace {

// A regular, readable file named `name` in `folder`, if there is one.
std::optional<QString> fileIn(const QDir& folder, const QString& name)
{
    // A name with a slash, such as "../clip.mp4", would lead out of the folder, so it counts as
    // not found.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return std::nullopt;
    const QFileInfo candidate(folder.filePath(name));
    if (candidate.isFile() && candidate.isReadable()) return candidate.absoluteFilePath();
    return std::nullopt;
}

} // namespace

std::vector<MediumRef> missingMedia(const EditTimeline& timeline)
{
    std::vector<MediumRef> missing;
    for (const MediumRef& medium : timeline.media())
        if (!isLocated(*medium)) missing.push_back(medium);
    return missing;
}

QStringList missingNames(const EditTimeline& timeline)
{
    QStringList names;
    for (const MediumRef& medium : missingMedia(timeline))
        names << QString::fromStdString(medium->name);
    return names;
}

int relinkBeside(const EditTimeline& timeline, const MediumRef& medium, const QString& picked)
{
    // Set before the search below, so that missingMedia() judges this medium by its new file.
    medium->file = picked.toStdString();
    int located = 1;
    // The other missing media are often beside the one just found.
    const QDir folder = QFileInfo(picked).absoluteDir();
    for (const MediumRef& other : missingMedia(timeline)) {
        std::optional<QString> found = fileIn(folder, QString::fromStdString(other->name));
        // The display name goes first. A medium named "Intro" with the path "/old/clip.mp4" is
        // looked for as "Intro", then as "clip.mp4".
        if (!found) found = fileIn(folder, QString::fromStdString(fileName(other->path)));
        if (!found) continue;
        other->file = found->toStdString();
        ++located;
    }
    return located;
}

} // namespace reelwick
