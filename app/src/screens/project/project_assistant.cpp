// The project screen's assistant: connecting it through the relay, the edits it applies (only while
// the screen is open, idle and on top) and the exports it asks for.
#include "screens/project/project_file.h"

#include "render/render.h"
#include "interchange/edl.h"
#include "interchange/project_io.h"
#include "core/texts.h"
#include "platform/dialogs.h"
#include "platform/ffmpeg_runner.h"
#include "platform/file_panels.h"
#include "platform/navigator.h"
#include "screens/project/project_texts.h"
#include "screens/render/render_dialog.h"

namespace reelwick {

using project_texts::translated;

// ---- the assistant

bool ProjectFileScreen::assistantAvailable() const
{
    return m_services.relayToken && m_services.relayToken().has_value();
}

QString ProjectFileScreen::assistantStatus() const
{
    const QString status = m_share ? m_share->status() : QString();
    return status.isEmpty() ? QStringLiteral("MCP") : reelwick::tr(status);
}

namespace {
// The bridge's callbacks, as plain functions: the screen may be gone when the bridge calls them.
QCoro::Task<> appliedOn(QPointer<ProjectFileScreen> self)
{
    if (self) co_await self->onApplied();
}

QCoro::Task<bool> exportOn(QPointer<ProjectFileScreen> self, QString format)
{
    if (!self) co_return false;
    co_return co_await self->onExport(std::move(format));
}
} // namespace

bool ProjectFileScreen::canApply() const
{
    if (!m_open || m_busy || !m_timeline || m_asking > 0) return false;
    const auto& pages = m_services.navigator.pages();
    return m_pageId == 0 || (!pages.isEmpty() && pages.last().id == m_pageId);
}

QCoro::Task<> ProjectFileScreen::onApplied()
{
    QPointer<ProjectFileScreen> self(this);
    if (const auto first = m_timeline ? firstShotPlace(*m_timeline) : std::nullopt)
        co_await _select(first->lane, first->index);
    if (!self || !m_open) co_return;
    // The assistant's edit replaced the timeline: earlier steps no longer lead back through it.
    m_history.clear();
    m_modified = true;
    emit changed();
    co_await m_autosave->remember();
}

QCoro::Task<bool> ProjectFileScreen::onExport(QString format)
{
    if (!m_open || !m_timeline) co_return false;
    const EditTimeline timeline = m_timeline->clone();
    if (format == QLatin1String("hevc") || format == QLatin1String("av1") || format == QLatin1String("ffv1")) {
        const RenderFormat initial = format == QLatin1String("hevc") ? RenderFormat::hevc
            : format == QLatin1String("av1")                         ? RenderFormat::av1
                                                                     : RenderFormat::archive;
        co_return co_await showRender(m_services.navigator, timeline, m_services.messenger, m_services.runner,
            m_services.panels, initial);
    }
    const Destination destination = format == QLatin1String("reelwick") ? Destination::native
        : format == QLatin1String("premiere")                            ? Destination::premiere
        : format == QLatin1String("resolve")                             ? Destination::resolve
        : format == QLatin1String("otio")                                ? Destination::otio
        : format == QLatin1String("otioz")                               ? Destination::otioz
        : format == QLatin1String("edl")                                 ? Destination::edl
        : format == QLatin1String("shotcut")                             ? Destination::shotcut
        : format == QLatin1String("kdenlive")                            ? Destination::kdenlive
                                                                         : Destination::capcut;
    co_return co_await saveExchange(m_services.panels, m_services.messenger, timeline, destination);
}

QCoro::Task<> ProjectFileScreen::_mcp()
{
    if (!m_timeline || m_busy) co_return;
    QPointer<ProjectFileScreen> self(this);
    if (m_share && m_share->connected()) {
        co_await m_share->stop();
        co_return;
    }
    const QStringList buttons { translated("Отмена"), translated("Подключить") };
    const QString title = translated("Подключить своего ИИ");
    const QString text
        = translated("Ассистент получит название проекта, имена файлов и таймлайн. Медиа останутся на устройстве.");
    QCoro::Task<std::optional<int>> question = m_services.dialogs.askQuestion(title, buttons, 1, text);
    const std::optional<int> answer = co_await whileAsking(std::move(question));
    if (answer != 1 || !self || !m_open || !m_timeline) co_return;
    if (!m_share) {
        m_share = new ProjectShare(m_services.relayAddress, m_services.relayToken, this);
        connect(m_share, &ProjectShare::changed, this, &ProjectFileScreen::changed);
    }
    try {
        QPointer<ProjectShare> share = m_share;
        ProjectShare::CanApply canApply = [self] { return self && self->canApply(); };
        ProjectShare::OnApplied applied = [self] { return appliedOn(self); };
        ProjectShare::OnExport exporting = [self](QString format) { return exportOn(self, std::move(format)); };
        co_await share->start(&*m_timeline, std::move(canApply), std::move(applied), std::move(exporting));
    } catch (const std::exception&) {
        if (self && m_open) setMessage(translated(assistantConnectFailed));
    }
    if (self) emit changed();
}

} // namespace reelwick
