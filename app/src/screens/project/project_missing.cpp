// The project screen's missing media: the media whose files were not found, and relinking them, one
// pick locating every other missing medium in the same folder.
#include "screens/project/project_file.h"

#include "interchange/project_io.h"
#include "core/texts.h"
#include "platform/file_panels.h"
#include "screens/project/project_texts.h"

#include <QDir>
#include <QFileInfo>

namespace reelwick {

using project_texts::translated;

namespace {

// A regular, readable file named `name` in `folder`, if there is one.
std::optional<QString> fileIn(const QDir& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return std::nullopt;
    const QFileInfo candidate(folder.filePath(name));
    if (candidate.isFile() && candidate.isReadable()) return candidate.absoluteFilePath();
    return std::nullopt;
}

} // namespace

std::vector<MediumRef> ProjectFileScreen::missingMedia() const
{
    std::vector<MediumRef> missing;
    if (m_timeline)
        for (const MediumRef& medium : m_timeline->media())
            if (!medium->file) missing.push_back(medium);
    return missing;
}

QStringList ProjectFileScreen::missing() const
{
    QStringList names;
    for (const MediumRef& medium : missingMedia())
        names << QString::fromStdString(medium->name);
    return names;
}

void ProjectFileScreen::relink(int missingIndex)
{
    if (m_busy || missingIndex < 0) return;
    run(_relink(std::size_t(missingIndex)), "Locating a source file");
}

QCoro::Task<> ProjectFileScreen::_relink(std::size_t missingIndex)
{
    const std::vector<MediumRef> missing = missingMedia();
    if (missingIndex >= missing.size()) co_return;
    QPointer<ProjectFileScreen> self(this);
    const MediumRef medium = missing[missingIndex];
    const QString label = QString::fromStdString(medium->name);
    const QStringList anyFile;
    QCoro::Task<std::optional<QString>> panel = m_services.panels.open(label, anyFile);
    const std::optional<QString> picked = co_await whileAsking(std::move(panel));
    if (!picked || !self || !m_open || !m_timeline) co_return;
    medium->file = picked->toStdString();
    int located = 1;
    // The other missing media are often beside the one just found: take those with the same name there.
    const QDir folder = QFileInfo(*picked).absoluteDir();
    for (const MediumRef& other : missingMedia()) {
        std::optional<QString> found = fileIn(folder, QString::fromStdString(other->name));
        if (!found) found = fileIn(folder, QString::fromStdString(fileName(other->path)));
        if (!found) continue;
        other->file = found->toStdString();
        ++located;
    }
    markModified();
    setMessage(reelwick::tr(QStringLiteral("Найдено исходных файлов: {0}."))
            .replace(QStringLiteral("{0}"), QString::number(located)));
}

} // namespace reelwick
