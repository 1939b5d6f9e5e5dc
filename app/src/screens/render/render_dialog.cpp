/*
 * Drives the render page: the choices, the export and the lifetime of the dialog. Setters change a
 * choice only while no export runs; runExport() then asks for a target file, passes the timeline
 * and choices to renderToFile() and takes progress back through callbacks. showRender() creates
 * the dialog, pushes its page and waits for closed(), which comes from cancel() when idle or from
 * a finished export. The dialog is deleted once it has been released and no view shows it.
 */
#include "screens/render/render_dialog.h"

#include "interchange/project_io.h"
#include "render/render_runner.h"
#include "studio/language.h"
#include "platform/detached.h"
#include "platform/file_panels.h"
#include "platform/navigator.h"

#include <QLocale>
#include <QVariant>
#include <cmath>
#include <qcoro/qcorosignal.h>

namespace reelwick {

namespace {
constexpr std::int64_t sides[] = { 2160, 1440, 1080, 720, 480 };
constexpr int rates[] = { 24, 25, 30, 50, 60 };
const char* const descriptions[] = { "Для телефона и «Фото».", "Компактное видео для веба.",
    "Архив без потерь при кодировании. Файл может быть больше исходного.", "Только звук, без потерь." };
// The enum values serve as positions here and in descriptions: formatIndex() returns int(m_format)
// and setFormatIndex() casts back. A new format needs the same place in the enum and in both
// arrays.
constexpr RenderFormat formatOrder[] = { RenderFormat::hevc, RenderFormat::av1, RenderFormat::archive, RenderFormat::flac };
} // namespace

RenderDialog::RenderDialog(EditTimeline timeline, RenderFormat initial, Messenger& messenger,
    FFmpegRunner& runner, FilePanels& panels, QObject* parent)
    : QObject(parent)
    , m_timeline(std::move(timeline))
    , m_format(initial)
    , m_messenger(messenger)
    , m_runner(runner)
    , m_panels(panels)
{
    // Both signals are needed on a language change: the title and the lists notify through
    // textsChanged, but the translated description notifies through choicesChanged.
    connect(&profile(), &LocalProfile::changed, this, &RenderDialog::textsChanged);
    connect(&profile(), &LocalProfile::changed, this, &RenderDialog::choicesChanged);
}

QString RenderDialog::title() const
{
    return reelwick::tr(QStringLiteral("Рендер и экспорт…"));
}

QStringList RenderDialog::formats() const
{
    QStringList labels;
    for (RenderFormat format : formatOrder)
        labels << QString::fromUtf8(renderFormatInfo(format).label);
    return labels;
}

void RenderDialog::setFormatIndex(int index)
{
    // The range check comes before the cast, so m_format is never set to a value outside
    // formatOrder.
    if (m_busy || index < 0 || index >= int(std::size(formatOrder)) || index == int(m_format)) return;
    m_format = RenderFormat(index);
    emit choicesChanged();
}

QString RenderDialog::description() const
{
    return reelwick::tr(QString::fromUtf8(descriptions[int(m_format)]));
}

std::vector<std::int64_t> RenderDialog::sideChoices() const
{
    std::vector<std::int64_t> choices;
    // Sizes are named by the shorter side, so portrait and landscape timelines get the same
    // choices. At 1920 × 1080 the shortest side is 1080, which leaves 720 and 480; 1080 itself is
    // already covered by the source entry.
    const std::int64_t shortest = std::min(m_timeline.width, m_timeline.height);
    for (std::int64_t side : sides)
        if (side < shortest) choices.push_back(side);
    return choices;
}

std::vector<int> RenderDialog::rateChoices() const
{
    std::vector<int> choices;
    // Only rates below the timeline's own are offered: 29.97 gives 24 and 25, and a timeline of 24
    // or less gives none.
    for (int rate : rates)
        if (rate < m_timeline.fps) choices.push_back(rate);
    return choices;
}

QStringList RenderDialog::resolutions() const
{
    QStringList entries { reelwick::tr(QStringLiteral("Исходное"))
        + QStringLiteral(" · %1 × %2").arg(m_timeline.width).arg(m_timeline.height) };
    for (std::int64_t side : sideChoices())
        entries << QStringLiteral("%1p").arg(side);
    return entries;
}

int RenderDialog::resolutionIndex() const
{
    // Index 0 is the source size, stored as an empty m_shortSide, so the entries of sideChoices()
    // are shifted by one. With choices 720 and 480, a stored 480 is found at position 1 and
    // returns 2.
    if (!m_shortSide) return 0;
    auto choices = sideChoices();
    auto found = std::find(choices.begin(), choices.end(), *m_shortSide);
    return found == choices.end() ? 0 : int(found - choices.begin()) + 1;
}

void RenderDialog::setResolutionIndex(int index)
{
    auto choices = sideChoices();
    // The upper bound is choices.size() itself, not one less, because the source entry adds one
    // row in front.
    if (m_busy || index < 0 || index > int(choices.size())) return;
    m_shortSide = index == 0 ? std::nullopt : std::optional<std::int64_t>(choices[std::size_t(index - 1)]);
    emit choicesChanged();
}

QStringList RenderDialog::frameRates() const
{
    // The number in the interface language's own digits and separator, then its unit.
    const auto perSecond = [](const QString& number) { return reelwick::tr(QStringLiteral("{0} кадр/с"), { number }); };
    QStringList entries { reelwick::tr(QStringLiteral("Исходное")) + QStringLiteral(" · ")
        + perSecond(QLocale().toString(m_timeline.fps, 'f', 2)) };
    for (int rate : rateChoices())
        entries << perSecond(QLocale().toString(rate));
    return entries;
}

int RenderDialog::frameRateIndex() const
{
    if (!m_frameRate) return 0;
    auto choices = rateChoices();
    // The cast to int loses nothing, as setFrameRateIndex() stores whole numbers from
    // rateChoices().
    auto found = std::find(choices.begin(), choices.end(), int(*m_frameRate));
    return found == choices.end() ? 0 : int(found - choices.begin()) + 1;
}

void RenderDialog::setFrameRateIndex(int index)
{
    auto choices = rateChoices();
    if (m_busy || index < 0 || index > int(choices.size())) return;
    // An empty m_frameRate stands for the source rate, which may be fractional and so has no place
    // among the whole-number choices.
    m_frameRate = index == 0 ? std::nullopt : std::optional<double>(choices[std::size_t(index - 1)]);
    emit choicesChanged();
}

void RenderDialog::setQuality(bool quality)
{
    if (m_busy || quality == m_quality) return;
    m_quality = quality;
    emit choicesChanged();
}

void RenderDialog::showProgress(double value)
{
    // The comparison is with the last shown value, not the last reported one, so small steps add
    // up: after 0.50 a report of 0.504 is dropped and 0.508 gets through.
    if (std::fabs(value - m_progress) <= 0.005) return;
    m_progress = value;
    emit progressChanged();
}

void RenderDialog::exportVideo()
{
    if (m_busy) return;
    startDetached(runExport(), "Rendering");
}

void RenderDialog::cancel()
{
    if (!m_busy) {
        emit closed(false);
        return;
    }
    // The dialog does not close here. The running export ends in runExport(), which clears m_busy
    // and settles the state.
    if (m_job) m_job->cancel();
}

QCoro::Task<> RenderDialog::runExport()
{
    // The dialog can be deleted while the coroutine is suspended, so self is tested before members
    // are used again after a co_await.
    QPointer<RenderDialog> self(this);
    // Set before the save panel opens, which keeps the choices fixed and stops a second export
    // while the user is still picking a file.
    m_busy = true;
    m_progress = 0;
    m_message.clear();
    emit stateChanged();
    emit progressChanged();

    const RenderFormatInfo info = renderFormatInfo(m_format);
    const QString suggested
        = QString::fromStdString(fittedFileName("", fileName(m_timeline.name) + "." + info.extension));
    bool rendered = false;
    try {
        const QString label = QString::fromUtf8(info.label);
        const QString extension = QString::fromLatin1(info.extension);
        auto chosen = co_await m_panels.save(suggested, label, extension);
        if (!self) co_return;
        // Without a chosen file the export ends quietly: rendered stays false, the message stays
        // empty and the dialog remains open.
        if (chosen) {
            // Callbacks are built before the co_await: g++ 12 destroys lambdas made inside it twice.
            std::function<void(double)> onProgress = [self](double value) {
                // The callback holds a guarded pointer instead of this, because a report may
                // arrive after the dialog is gone.
                if (self) self->showProgress(value);
            };
            std::function<void(LocalRender*)> onJob = [self](LocalRender* job) {
                if (self) self->m_job = job;
            };
            co_await renderToFile(m_messenger, m_runner, m_timeline, m_format, m_quality, m_frameRate,
                m_shortSide, *chosen, std::move(onProgress), std::move(onJob));
            rendered = true;
        }
    } catch (const std::exception& failure) {
        // A failure leaves the dialog open with this text, and the user can change the choices and
        // export again.
        if (self) m_message = readableError(failure);
    }
    if (!self) co_return;
    m_busy = false;
    m_job = nullptr;
    emit stateChanged();
    // Emitted last, after the idle state is in place, because closed() resumes showRender(), which
    // may release the dialog.
    if (rendered) emit closed(true);
}

void RenderDialog::viewGone()
{
    m_viewShown = false;
    // viewGone() and release() can come in either order, and the later one deletes. deleteLater()
    // is used because callers may still be inside one of the dialog's signals.
    if (m_released) deleteLater();
}

void RenderDialog::release()
{
    m_released = true;
    if (!m_viewShown) deleteLater();
}

QCoro::Task<bool> showRender(Navigator& navigator, const EditTimeline& timeline, Messenger& messenger,
    FFmpegRunner& runner, FilePanels& panels, RenderFormat initial)
{
    QPointer<Navigator> pages(&navigator);
    // The dialog gets its own copy of the timeline before the first suspension, so the caller's
    // object is not needed while the page is open. The navigator is the parent and deletes the
    // dialog if it goes first.
    auto* dialog = new RenderDialog(timeline, initial, messenger, runner, panels, &navigator);
    const int page = navigator.push(
        QStringLiteral("render"), { { QStringLiteral("dialog"), QVariant::fromValue(dialog) } });
    const bool rendered = co_await qCoro(dialog, &RenderDialog::closed);
    // Its own page closes, even under another page opened meanwhile (the profile, a document). The
    // dialog goes with its page, which may stay on screen until the pages above it close.
    if (!pages) co_return rendered; // the dialog went with the navigator
    pages->close(page);
    // A page that is already closed releases the dialog at once. Otherwise each change of depth
    // checks again, and the dialog as context object ends the connection when it is deleted.
    if (!pages->isOpen(page))
        dialog->release();
    else
        QObject::connect(pages, &Navigator::depthChanged, dialog, [pages, page, dialog] {
            if (!pages || !pages->isOpen(page)) dialog->release();
        });
    co_return rendered;
}

} // namespace reelwick
