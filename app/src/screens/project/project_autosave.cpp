#include "screens/project/project_autosave.h"

#include "core/errors.h"
#include "interchange/project_io.h"
#include "platform/detached.h"

#include <qcoro/qcorotimer.h>
#include <algorithm>
#include <chrono>
#include <set>

namespace reelwick {

namespace {

constexpr int autosaveDelayMs = 650;

// What one library save stores: a copy of the screen's timeline, and the screen's own media in the
// same order as the copy's, with the file each had when the copy was made.
struct LibrarySnapshot {
    std::shared_ptr<EditTimeline> copy;
    std::vector<MediumRef> live;
    std::vector<std::optional<std::string>> files;

    explicit LibrarySnapshot(const EditTimeline& timeline)
        : copy(std::make_shared<EditTimeline>(timeline.clone()))
        , live(timeline.allMedia())
    {
        for (const MediumRef& medium : live)
            files.push_back(medium->file);
    }
};

// A library save: a plain function, so that its arguments live in its frame. It saves the timeline
// as it is when the save's turn comes (the capture made when it was asked for, once the screen is
// gone), then points the screen's media at their stored copies, so the next save finds them stored
// and writes only the manifest.
QCoro::Task<> saveToLibrary(RecentLibrary library, QString id, QPointer<ProjectAutosave> autosave,
    ProjectAutosave::Source source, LibrarySnapshot asked)
{
    const EditTimeline* current = autosave ? source.timeline() : nullptr;
    LibrarySnapshot saved = current ? LibrarySnapshot(*current) : std::move(asked);
    std::set<std::string> kept;
    if (autosave)
        for (const MediumRef& medium : source.reachable())
            if (medium->file) kept.insert(*medium->file);
    co_await library.save(id, *saved.copy, std::move(kept));
    if (!autosave) co_return;
    const std::vector<MediumRef> stored = saved.copy->allMedia();
    for (std::size_t i = 0; i < stored.size() && i < saved.live.size(); ++i) {
        Medium& live = *saved.live[i];
        // A medium relinked while the save ran keeps its new file; the next save stores that one.
        if (live.file == saved.files[i]) live.file = stored[i]->file;
    }
}

} // namespace

ProjectAutosave::Opening::Opening(ProjectAutosave* autosave)
    : m_autosave(autosave)
{
    ++autosave->m_opening;
}

ProjectAutosave::Opening::~Opening()
{
    if (m_autosave) --m_autosave->m_opening;
}

ProjectAutosave::ProjectAutosave(std::optional<RecentLibrary> library, QString id, Source source, QObject* parent)
    : QObject(parent)
    , m_library(std::move(library))
    , m_id(std::move(id))
    , m_source(std::move(source))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(autosaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        startDetached(
            [](QPointer<ProjectAutosave> self) -> QCoro::Task<> {
                try {
                    co_await self->remember();
                } catch (const std::exception& failure) {
                    if (self) emit self->failed(readableError(failure));
                }
            }(this),
            "Saving the project to the library");
    });
}

RecentLibrary& ProjectAutosave::library()
{
    if (!m_library) throw FormatError(invalidTimelineMessage);
    return *m_library;
}

void ProjectAutosave::schedule()
{
    if (m_library) m_timer.start();
}

QCoro::Task<> ProjectAutosave::remember()
{
    const EditTimeline* timeline = m_source.timeline();
    if (!timeline || !m_library) co_return;
    const std::vector<MediumRef> media = timeline->allMedia();
    if (std::any_of(media.begin(), media.end(), [](const MediumRef& medium) { return !isLocated(*medium); })) co_return;
    SerialQueue::Step step = [library = *m_library, id = m_id, autosave = QPointer<ProjectAutosave>(this),
                                 source = m_source, asked = LibrarySnapshot(*timeline)] {
        return saveToLibrary(library, id, autosave, source, asked);
    };
    QCoro::Task<> saving = m_chain.append(std::move(step));
    co_await saving;
}

QCoro::Task<> ProjectAutosave::settle()
{
    QPointer<ProjectAutosave> self(this);
    // A project being opened or made is saved as soon as it is there: wait for that first.
    while (self && m_opening > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!self) co_return;
    if (m_timer.isActive()) {
        m_timer.stop();
        try {
            co_await remember();
        } catch (const std::exception& failure) {
            qWarning("Saving the project before quitting failed: %s", failure.what());
        }
    }
    SerialQueue::Step nothing = []() -> QCoro::Task<> { co_return; };
    QCoro::Task<> last = m_chain.append(std::move(nothing));
    co_await last;
}

} // namespace reelwick
