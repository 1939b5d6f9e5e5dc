// The project screen's missing media list and its relink action.
#include "screens/project/project_file.h"

#include "core/texts.h"
#include "platform/file_panels.h"
#include "screens/project/missing_media.h"

namespace reelwick {

std::vector<MediumRef> ProjectFileScreen::missingMedia() const
{
    // The namespace is spelled out because the bare name would find this member function first.
    return m_timeline ? reelwick::missingMedia(*m_timeline) : std::vector<MediumRef> {};
}

QStringList ProjectFileScreen::missing() const { return m_timeline ? missingNames(*m_timeline) : QStringList {}; }

void ProjectFileScreen::relink(int missingIndex)
{
    // A negative index is refused before the cast, which would turn -1 into a huge number.
    if (m_busy || missingIndex < 0) return;
    run(_relink(std::size_t(missingIndex)), "Locating a source file");
}

QCoro::Task<> ProjectFileScreen::_relink(std::size_t missingIndex)
{
    // The list is built afresh, so an index that has gone out of date and lies past the end does
    // nothing.
    const std::vector<MediumRef> missing = missingMedia();
    if (missingIndex >= missing.size()) co_return;
    QPointer<ProjectFileScreen> self(this);
    // The medium itself is held while the panel is open, because the list and its indices may
    // change meanwhile.
    const MediumRef medium = missing[missingIndex];
    const QString label = QString::fromStdString(medium->name);
    const QStringList anyFile;
    QCoro::Task<std::optional<QString>> panel = m_services.panels.open(label, anyFile);
    const std::optional<QString> picked = co_await whileAsking(std::move(panel));
    // The screen may be gone after the wait, so `self` is tested before any member is read.
    if (!picked || !self || !m_open || !m_timeline) co_return;
    const int located = relinkBeside(*m_timeline, medium, *picked);
    markModified();
    setMessage(reelwick::tr(QStringLiteral("Найдено исходных файлов: {0}."))
            .replace(QStringLiteral("{0}"), QString::number(located)));
}

} // namespace reelwick
