// New media added to an open project: picked in the open panel or dropped on the timeline, each
// copied into the project's folder, measured, and placed at the playhead (or where it was dropped),
// one after another, as one undo step.
#include "screens/project/project_file.h"

#include "core/errors.h"
#include "core/texts.h"
#include "interchange/project_io.h"
#include "platform/file_panels.h"
#include "screens/project/project_intake.h"
#include "screens/project/project_texts.h"

#include <QFile>
#include <QUrl>

namespace reelwick {

using project_texts::translated;

void ProjectFileScreen::addMedia()
{
    if (m_busy || !m_timeline) return;
    run(_addMedia(std::nullopt, std::nullopt, std::nullopt), "Adding media");
}

void ProjectFileScreen::dropMedia(const QList<QUrl>& urls, int lane, qint64 time)
{
    if (m_busy || !m_timeline) return;
    QStringList files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty()) return;
    const std::optional<std::size_t> onLane = lane >= 0 ? std::optional(std::size_t(lane)) : std::nullopt;
    run(_addMedia(files, onLane, std::max<qint64>(0, time)), "Adding dropped media");
}

QCoro::Task<> ProjectFileScreen::_addMedia(
    std::optional<QStringList> files, std::optional<std::size_t> lane, std::optional<std::int64_t> at)
{
    if (!m_timeline || m_busy) co_return;
    QPointer<ProjectFileScreen> self(this);
    if (!files) {
        const QStringList extensions = mediaExtensions();
        const QString label = translated("Видео, изображения и звук");
        QCoro::Task<std::optional<QStringList>> panel = m_services.panels.openFiles(label, extensions);
        files = co_await whileAsking(std::move(panel));
        if (!files || files->isEmpty() || !self || !m_open || !m_timeline) co_return;
    }
    setBusy(true);
    setMessage({});
    std::vector<MediumRef> taken;
    std::exception_ptr failure;
    try {
        for (const QString& file : *files) {
            // Named locals: g++ 12 destroys temporaries of a co_await expression twice.
            std::string key = "added-" + projectId().substr(0, 12);
            QCoro::Task<MediumRef> taking
                = takeMedium(m_services.runner, m_services.messenger, file, m_directory, std::move(key));
            MediumRef medium = co_await std::move(taking);
            if (!self || !m_open) co_return;
            taken.push_back(std::move(medium));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_open) co_return;
    if (failure || !m_timeline) {
        // Nothing is added when one of the files cannot be read; their copies go.
        for (const MediumRef& medium : taken)
            if (medium->file) QFile::remove(QString::fromStdString(*medium->file));
        if (failure) m_message = readableError(failure);
        setBusy(false);
        co_return;
    }
    std::optional<ShotPlace> first;
    std::optional<std::size_t> preferred = lane;
    if (!preferred && m_selection.first()) preferred = m_selection.first()->lane;
    std::int64_t cursor = at.value_or(playhead());
    edit([&] {
        for (const MediumRef& medium : taken) {
            Shot shot;
            shot.medium = medium;
            shot.start = cursor;
            shot.length = shot.span = newShotLength(*medium);
            const ShotPlace place = insertShot(*m_timeline, std::move(shot), !hasPictures(*medium), preferred);
            // The next file follows on the same lane when it is of the same kind.
            preferred = place.lane;
            cursor += newShotLength(*medium);
            if (!first) first = place;
        }
        return true;
    });
    setBusy(false);
    if (first) {
        // The first new shot is selected; its place is found again, as later ones may come before it.
        const MediumRef& lead = taken.front();
        for (std::size_t n = 0; n < m_timeline->lanes[first->lane].shots.size(); ++n)
            if (m_timeline->lanes[first->lane].shots[n].medium == lead) first->index = n;
        co_await _select(first->lane, first->index);
    }
}

} // namespace reelwick
