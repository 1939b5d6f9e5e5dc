#include "platform/dialogs.h"

#include "platform/suspend.h"

#include <QVariantMap>
#include <functional>

namespace reelwick {

QCoro::Task<std::optional<int>> Dialogs::chooseFromList(
    QString title, QStringList notes, QList<ListEntry> entries)
{
    std::optional<int> result;
    const int request = m_next++;
    QVariantList rows;
    for (const ListEntry& entry : entries)
        rows << QVariantMap { { "title", entry.title }, { "subtitle", entry.subtitle } };
    Suspend awaiter { [&](std::coroutine_handle<> waiting) {
        m_pending.insert(request, Pending { waiting, &result });
        emit listRequested(request, title, notes, rows);
    } };
    co_await awaiter;
    co_return result;
}

void Dialogs::answer(int request, int index)
{
    auto pending = m_pending.take(request);
    if (!pending.waiting) return;
    if (index >= 0) *pending.result = index;
    pending.waiting.resume();
}

} // namespace reelwick
