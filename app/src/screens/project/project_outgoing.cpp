// What leaves the project screen: the render, saving as a project file for another editor, and the
// links to the rough cut and the movie editor.
#include "screens/project/project_outgoing.h"

#include "screens/project/project_file.h"

#include "core/errors.h"
#include "model/edit_files.h"
#include "render/render.h"
#include "interchange/cloud_project.h"
#include "interchange/edl.h"
#include "interchange/loss_notes.h"
#include "interchange/project_io.h"
#include "core/texts.h"
#include "platform/dialogs.h"
#include "platform/ffmpeg_runner.h"
#include "platform/file_panels.h"
#include "platform/navigator.h"
#include "screens/project/project_edits.h"
#include "screens/project/project_texts.h"
#include "screens/render/render_dialog.h"

#include <QDir>
#include <algorithm>

namespace reelwick {

using project_texts::translated;

QCoro::Task<> ProjectFileScreen::_render()
{
    if (!m_timeline || m_busy) co_return;
    QPointer<ProjectFileScreen> self(this);
    co_await m_viewer->pause();
    // The viewer may be destroyed along with the screen during the pause; `self` then turns null
    // and must be tested before `m_open`.
    if (!self || !m_open) co_return;
    // The dialog works on its own clone, taken after the pause, so edits made to the project's
    // timeline do not reach a render under way.
    const EditTimeline timeline = m_timeline->clone();
    co_await showRender(
        m_services.navigator, timeline, m_services.messenger, m_services.runner, m_services.panels);
}

// The notes are built before a format is chosen, so they cover what any of the formats may lose
// and name the format concerned where it matters.
QStringList saveNotes(const EditTimeline& timeline)
{
    QStringList notes;
    for (const std::string& text : timeline.warnings)
        notes << QString::fromStdString(text);
    if (!timeline.grade.isNeutral()) notes << QStringLiteral("Для переноса настроек цвета используйте формат Reelwick.");
    if (std::any_of(timeline.lanes.begin(), timeline.lanes.end(), [](const Lane& lane) { return !lane.enabled; }))
        notes << QStringLiteral("Выключенные дорожки не попадут в проект CapCut.");
    if (!fitsOneEdl(timeline)) notes << QString::fromUtf8(edlLanesWarning);
    // What the other editors' saves leave out or move, the most any of them does (CapCut's).
    const LossTally saving = savingLosses(timeline, Destination::capcut);
    // Transitions and fades share one note and one number: two transitions and one fade show as 3.
    if (const auto mixed = saving.count(Loss::transition) + saving.count(Loss::fade); mixed > 0)
        notes << reelwick::tr(QStringLiteral("Переходы и затемнения не попадут в проекты CapCut: {0}; в Shotcut и Kdenlive попадут наплывы и затемнения."),
            { QVariant::fromValue(qlonglong(mixed)) });
    if (const auto moved = saving.count(Loss::movedOverlap); moved > 0) {
        // The moved overlaps go into a tally of their own, so that lossNotes words only these and
        // does not repeat the transitions and fades noted above.
        LossTally overlaps;
        overlaps.add(Loss::movedOverlap, moved);
        notes << lossNotes(overlaps);
    }
    // An edit decision list names only files and black: stills, sequences and other colours go by name.
    const std::vector<const Shot*> shots = timeline.shots();
    // Shots are counted, not media: one still used in three shots adds 3. Black is left out
    // because a list can express it.
    const auto byName = std::count_if(shots.begin(), shots.end(), [](const Shot* shot) {
        const Medium& medium = *shot->medium;
        return medium.kind == MediumKind::still || medium.kind == MediumKind::sequence
            || (medium.kind == MediumKind::colour && !isBlack(medium));
    });
    if (byName > 0)
        notes << reelwick::tr(QString::fromUtf8(edlByNameNote), { QString::number(byName) });
    return notes;
}

const char* savedMessage(Destination destination)
{
    // There is no default label, so a compiler that checks enum switches can point out a
    // destination added later. The formats that break out share the plain message below.
    switch (destination) {
    case Destination::capcut:
        return "Распакуйте ZIP в отдельную папку черновиков CapCut Desktop. Если потребуется, укажите файлы из Media.";
    case Destination::premiere:
    case Destination::resolve:
        return "Распакуйте ZIP и импортируйте Timeline.xml. Если редактор запросит исходники, укажите папку Media.";
    case Destination::native:
    case Destination::otio:
    case Destination::otioz:
    case Destination::edl:
    case Destination::shotcut:
    case Destination::kdenlive:
        break;
    }
    return "Проект сохранён.";
}

// The variant's type tells the caller what to do: a RenderFormat means render, a Destination means
// save.
std::variant<RenderFormat, Destination> assistantExport(const QString& format)
{
    static const std::pair<const char*, RenderFormat> renders[]
        = { { "hevc", RenderFormat::hevc }, { "av1", RenderFormat::av1 }, { "ffv1", RenderFormat::archive } };
    static const std::pair<const char*, Destination> saves[] = { { "reelwick", Destination::native },
        { "premiere", Destination::premiere }, { "resolve", Destination::resolve }, { "otio", Destination::otio },
        { "otioz", Destination::otioz }, { "edl", Destination::edl }, { "shotcut", Destination::shotcut },
        { "kdenlive", Destination::kdenlive } };
    // The comparison is exact and case-sensitive, so "HEVC" matches no entry in either table and
    // ends up as a CapCut save.
    for (const auto& [name, render] : renders)
        if (format == QLatin1String(name)) return render;
    for (const auto& [name, destination] : saves)
        if (format == QLatin1String(name)) return destination;
    // "capcut" is absent from the tables and arrives here like any unknown text.
    return Destination::capcut;
}

QCoro::Task<> ProjectFileScreen::_save()
{
    if (!m_timeline || m_busy) co_return;
    QPointer<ProjectFileScreen> self(this);
    const QStringList notes = saveNotes(*m_timeline);
    QCoro::Task<std::optional<Destination>> chooser = chooseFormat(m_services.dialogs, notes);
    const std::optional<Destination> destination = co_await whileAsking(std::move(chooser));
    if (!destination || !self || !m_open) co_return;
    // Missing sources stop a save to every format, the native one included. The test follows the
    // dialog, so it sees the timeline as it is after the wait.
    if (!missingMedia().empty()) {
        setMessage(translated(missingSourcesMessage));
        co_return;
    }
    // Other actions return at once while this is set, so every path on which the screen survives
    // must reach setBusy(false) below.
    m_busy = true;
    setMessage({});
    std::exception_ptr failure;
    try {
        // The pause lies inside the try so that its failure is also shown as a message and the
        // busy state still ends.
        co_await m_viewer->pause();
        if (self && m_open) {
            const EditTimeline timeline = m_timeline->clone();
            const bool written
                = co_await saveExchange(m_services.panels, m_services.messenger, timeline, *destination);
            // When nothing was written, the message stays empty and the modified mark stays as it
            // was.
            if (written && self && m_open) {
                // Only a native save clears the modified mark; a save for another editor leaves
                // the project counted as unsaved.
                if (*destination == Destination::native) m_modified = false;
                m_message = translated(savedMessage(*destination));
            }
        }
    } catch (...) {
        // The exception is carried out of the handler so that the screen is known to exist before
        // `m_message` is touched.
        failure = std::current_exception();
    }
    if (!self || !m_open) co_return;
    if (failure) m_message = readableError(failure);
    setBusy(false);
}

// ---- links to other screens

QCoro::Task<> ProjectFileScreen::_assembly()
{
    if (!m_timeline || m_busy) co_return;
    QPointer<ProjectFileScreen> self(this);
    // The assembly is built as a separate timeline before the pause; an empty result ends here
    // with a message, and playback is not disturbed.
    std::optional<EditTimeline> built = sourceAssembly(*m_timeline);
    if (!built) {
        setMessage(translated(invalidTimelineMessage));
        co_return;
    }
    co_await m_viewer->pause();
    if (!self || !m_open) co_return;
    ProjectScreenParameters parameters;
    parameters.timeline = std::move(built);
    // The new screen gets the same directory as this one, so both work beside the same media
    // files.
    parameters.directory = m_directory;
    co_await showProjectScreen(m_services, std::move(parameters));
}

QCoro::Task<> ProjectFileScreen::_editor()
{
    const MovieEditRef edit = singleEditOfTimeline();
    if (!edit || m_busy) co_return;
    QPointer<ProjectFileScreen> self(this);
    // The medium is held by reference across the editor's visit, because the shots made from the
    // returned edit need it.
    const MediumRef medium = m_timeline->media().front();
    co_await m_viewer->pause();
    if (!self || !m_open) co_return;
    MovieEditorRequest request { QString::fromStdString(*medium->file),
        EditFiles(QDir(m_directory).filePath(QStringLiteral("edits"))), edit, true };
    const MovieEditorResult result = co_await m_services.openEditor(std::move(request));
    // Closing the editor without applying leaves the timeline untouched.
    if (!result.applied || !result.edit || !self || !m_open || !m_timeline) co_return;
    // `this->` is needed because the local `edit` hides the member function. Shots and grade
    // change within one call, so they are applied together.
    this->edit([&] {
        m_timeline->lanes.front().shots = shotsFromEdit(*result.edit, medium);
        m_timeline->grade = result.edit->grade();
        return true;
    });
    // An edit that removed everything leaves no shot at index 0 to select.
    if (!m_timeline->lanes.front().shots.empty()) co_await _select(0, 0);
}

} // namespace reelwick
