/*
 * Keeps the page stack and, by page id, the coroutines waiting for pages to close. A covered page
 * that is closed answers its waiter at once but stays stacked, marked as closed, until a pop
 * uncovers it.
 */
#include "platform/navigator.h"

#include "platform/suspend.h"

namespace reelwick {

Navigator::Navigator(QObject* parent)
    : QObject(parent)
{
    m_pages.append({ QStringLiteral("home"), {}, 0 });
}

int Navigator::push(const QString& screen, const QVariantMap& properties)
{
    const int id = m_next++;
    QVariantMap prepared = properties;
    if (m_preparer) m_preparer(screen, prepared, id);
    m_pages.append({ screen, prepared, id });
    emit pushed(screen, prepared);
    emit depthChanged();
    return id;
}

QCoro::Task<QVariant> Navigator::show(QString screen, QVariantMap properties)
{
    QVariant result;
    Suspend awaiter { [&](std::coroutine_handle<> handle) {
        const int id = push(screen, properties);
        m_waiting.insert(id, Waiting { handle, &result });
    } };
    co_await awaiter;
    co_return result;
}

void Navigator::pop(const QVariant& result)
{
    if (m_pages.size() <= 1) return;
    // With home, 1, 2 stacked and 1 already closed, popping 2 removes both: popped is emitted
    // twice, depthChanged once.
    const Page page = m_pages.takeLast();
    emit popped();
    // Pages closed while covered leave with the one that covered them.
    while (m_pages.size() > 1 && m_closed.remove(m_pages.last().id)) {
        m_pages.removeLast();
        emit popped();
    }
    emit depthChanged();
    // Answered last, because the resumed coroutine may push or pop immediately and must find the
    // stack settled.
    answer(page.id, result);
}

void Navigator::close(int pageId, const QVariant& result)
{
    if (m_pages.size() <= 1) return;
    if (m_pages.last().id == pageId) {
        pop(result);
        return;
    }
    // Id 0 is the home page, which can't be closed.
    if (pageId == 0 || !isOpen(pageId)) return;
    m_closed.insert(pageId);
    answer(pageId, result);
}

bool Navigator::isOpen(int pageId) const
{
    for (const Page& page : m_pages)
        if (page.id == pageId) return true;
    return false;
}

void Navigator::answer(int pageId, const QVariant& result)
{
    // Taking the entry out before resuming means a waiter is answered once, even if its page is
    // closed again.
    const Waiting waiting = m_waiting.take(pageId);
    if (!waiting.handle) return;
    *waiting.result = result;
    waiting.handle.resume();
}

} // namespace reelwick
