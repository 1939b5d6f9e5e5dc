// The project's assistant and the screen's side of it: connecting after the user's consent, the edits
// it applies (only while the screen is open, idle and on top) and the exports it asks for.
#include "screens/project/project_assistant.h"

#include "core/texts.h"
#include "screens/project/project_file.h"
#include "screens/project/project_outgoing.h"
#include "screens/project/project_texts.h"
#include "screens/render/render_dialog.h"
#include "interchange/project_io.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"

#include <QTimer>

namespace reelwick {

using project_texts::translated;

// ---- the assistant's session

ProjectAssistant::ProjectAssistant(ProjectShare::Address address, ProjectShare::Token token, QObject* parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_token(std::move(token))
{
}

// Asks for the token on every call, so the answer follows a token added or removed later.
bool ProjectAssistant::available() const { return m_token && m_token().has_value(); }

QString ProjectAssistant::status() const
{
    // An existing session with an empty status also shows as "MCP".
    const QString status = m_share ? m_share->status() : QString();
    return status.isEmpty() ? QStringLiteral("MCP") : reelwick::tr(status);
}

QCoro::Task<> ProjectAssistant::start(EditTimeline* timeline, ProjectShare::CanApply canApply,
    ProjectShare::OnApplied onApplied, ProjectShare::OnExport onExport)
{
    // The session is made once and reused by later connects, so its signal is connected once too
    // and changed() is not emitted twice.
    if (!m_share) {
        m_share = new ProjectShare(m_address, m_token, this);
        QObject::connect(m_share, &ProjectShare::changed, this, &ProjectAssistant::changed);
    }
    // A guarded local copy, because end() may clear m_share while this coroutine waits. The
    // timeline is handed on as a plain pointer, so the caller has to keep it alive while the
    // session uses it.
    QPointer<ProjectShare> share = m_share;
    co_await share->start(timeline, std::move(canApply), std::move(onApplied), std::move(onExport));
}

QCoro::Task<> ProjectAssistant::stop()
{
    // The session object is kept, so a later start() can connect it again.
    if (QPointer<ProjectShare> share = m_share) co_await share->stop();
}

void ProjectAssistant::end()
{
    if (!m_share) return;
    // The order matters: disconnecting first keeps the disposal from being reported, and dropping
    // the parent keeps the object alive if this assistant is destroyed before the timer fires. The
    // timer takes the session as its context, so it must be set before m_share is cleared.
    QObject::disconnect(m_share, nullptr, this, nullptr);
    m_share->dispose();
    m_share->setParent(nullptr);
    // Disposing ends the session on its own; the object goes once that is done.
    QTimer::singleShot(ProjectShare::exchangeLimitMs + 1000, m_share, &QObject::deleteLater);
    m_share = nullptr;
}

// ---- the screen's side

namespace {
// The bridge's callbacks, as plain functions: the screen may be gone when the bridge calls them.
QCoro::Task<> appliedOn(QPointer<ProjectFileScreen> self)
{
    // The pointer is a parameter and so lives in the coroutine's frame; a capture would live in
    // the lambda, which may be destroyed while the coroutine is suspended.
    if (self) co_await self->onApplied();
}

QCoro::Task<bool> exportOn(QPointer<ProjectFileScreen> self, QString format)
{
    // An export asked of a screen that is gone is answered with false.
    if (!self) co_return false;
    co_return co_await self->onExport(std::move(format));
}
} // namespace

bool ProjectFileScreen::canApply() const
{
    if (!m_open || m_busy || !m_timeline || m_asking > 0) return false;
    const auto& pages = m_services.navigator.pages();
    // A page id of 0 skips the check of the page stack. Otherwise this screen must be the last
    // page: with pages 3 and 7 open, a screen with id 3 refuses edits.
    return m_pageId == 0 || (!pages.isEmpty() && pages.last().id == m_pageId);
}

QCoro::Task<> ProjectFileScreen::onApplied()
{
    QPointer<ProjectFileScreen> self(this);
    // Moves the selection to the first shot of the new timeline; a timeline without one skips
    // this.
    if (const auto first = m_timeline ? firstShotPlace(*m_timeline) : std::nullopt)
        co_await _select(first->lane, first->index);
    // The screen may have been closed or destroyed while the selection was awaited.
    if (!self || !m_open) co_return;
    // The assistant's edit replaced the timeline: earlier steps no longer lead back through it.
    m_history.clear();
    m_modified = true;
    emit changed();
    // Saves at once instead of through the autosave's delay, and a failure reaches the caller.
    co_await m_autosave->remember();
}

QCoro::Task<bool> ProjectFileScreen::onExport(QString format)
{
    if (!m_open || !m_timeline) co_return false;
    // The export works on a copy held in this frame, so edits made while its dialogs are open do
    // not affect it.
    const EditTimeline timeline = m_timeline->clone();
    const std::variant<RenderFormat, Destination> target = assistantExport(format);
    // The requested format decides the path: a render format opens the render dialog, a
    // destination saves an exchange file.
    if (const auto* render = std::get_if<RenderFormat>(&target))
        co_return co_await showRender(m_services.navigator, timeline, m_services.messenger, m_services.runner,
            m_services.panels, *render);
    co_return co_await saveExchange(m_services.panels, m_services.messenger, timeline, std::get<Destination>(target));
}

QCoro::Task<> ProjectFileScreen::_mcp()
{
    if (!m_timeline || m_busy) co_return;
    QPointer<ProjectFileScreen> self(this);
    // The same action connects and disconnects; disconnecting needs no question.
    if (m_assistant->connected()) {
        co_await m_assistant->stop();
        co_return;
    }
    const QStringList buttons { translated("Отмена"), translated("Подключить") };
    const QString title = translated("Подключить своего ИИ");
    const QString text
        = translated("Ассистент получит название проекта, имена файлов и таймлайн. Медиа останутся на устройстве.");
    QCoro::Task<std::optional<int>> question = m_services.dialogs.askQuestion(title, buttons, 1, text);
    const std::optional<int> answer = co_await whileAsking(std::move(question));
    // 1 is the index of the connect button. Cancelling gives 0 and a dismissed question gives no
    // value, and both end here. The screen is checked again because it may have closed while the
    // question was open.
    if (answer != 1 || !self || !m_open || !m_timeline) co_return;
    try {
        // The callbacks hold a guarded pointer, since the session can call them after the screen
        // is gone; canApply then answers false.
        ProjectShare::CanApply canApply = [self] { return self && self->canApply(); };
        ProjectShare::OnApplied applied = [self] { return appliedOn(self); };
        ProjectShare::OnExport exporting = [self](QString format) { return exportOn(self, std::move(format)); };
        co_await m_assistant->start(&*m_timeline, std::move(canApply), std::move(applied), std::move(exporting));
    } catch (const std::exception&) {
        if (self && m_open) setMessage(translated(assistantConnectFailed));
    }
    // Emitted after a failure as well, so the view shows the connection as it now stands.
    if (self) emit changed();
}

} // namespace reelwick
