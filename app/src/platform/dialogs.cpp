/*
 * Turns dialogs into awaitable calls: each method emits a signal with a request number and
 * suspends until the matching answer method resumes it. The waiting handle and a pointer to the
 * result are kept in `m_pending` or `m_ranges` under that number. Both draw numbers from `m_next`,
 * so no two requests share one.
 */
#include "platform/dialogs.h"

#include "platform/suspend.h"

#include <QVariantMap>
#include <functional>

namespace reelwick {

QCoro::Task<std::optional<int>> Dialogs::ask(std::function<void(int request)> emitRequest)
{
    std::optional<int> result;
    const int request = m_next++;
    Suspend awaiter { [&](std::coroutine_handle<> waiting) {
        // Registered before the signal goes out, so an answer given from within a handler finds
        // its entry. The pointer to `result` stays valid because the suspended frame holds it.
        m_pending.insert(request, Pending { waiting, &result });
        emitRequest(request);
    } };
    co_await awaiter;
    co_return result;
}

QCoro::Task<std::optional<int>> Dialogs::chooseFromList(
    QString title, QStringList notes, QList<ListEntry> entries)
{
    QVariantList rows;
    for (const ListEntry& entry : entries)
        rows << QVariantMap { { "title", entry.title }, { "subtitle", entry.subtitle } };
    // Capturing by reference works because this coroutine stays suspended, with its locals alive,
    // until `ask` is done.
    std::function<void(int)> request = [&](int id) { emit listRequested(id, title, notes, rows); };
    co_return co_await ask(std::move(request));
}

QCoro::Task<std::optional<int>> Dialogs::chooseFromSheet(
    QString title, QList<SheetEntry> entries, int selected)
{
    QVariantList rows;
    for (const SheetEntry& entry : entries)
        rows << QVariantMap { { "mark", entry.mark }, { "label", entry.label } };
    std::function<void(int)> request = [&](int id) { emit sheetRequested(id, title, rows, selected); };
    co_return co_await ask(std::move(request));
}

QCoro::Task<std::optional<int>> Dialogs::askQuestion(QString title, QStringList buttons, int primary, QString text)
{
    std::function<void(int)> request = [&](int id) { emit questionRequested(id, title, buttons, primary, text); };
    co_return co_await ask(std::move(request));
}

QCoro::Task<std::optional<ChosenRange>> Dialogs::chooseRange(QString title, double length, double step)
{
    std::optional<ChosenRange> result;
    const int request = m_next++;
    Suspend awaiter { [&](std::coroutine_handle<> waiting) {
        m_ranges.insert(request, PendingRange { waiting, &result });
        emit rangeRequested(request, title, length, step);
    } };
    co_await awaiter;
    co_return result;
}

void Dialogs::answerRange(int request, double from, double to)
{
    // Taking the entry out makes a repeated or unknown request harmless: it yields an empty handle
    // and the call returns.
    auto pending = m_ranges.take(request);
    if (!pending.waiting) return;
    *pending.result = ChosenRange { from, to };
    pending.waiting.resume();
}

void Dialogs::dismissRange(int request)
{
    auto pending = m_ranges.take(request);
    // The result is left untouched, so the caller receives nullopt.
    if (pending.waiting) pending.waiting.resume();
}

void Dialogs::answer(int request, int index)
{
    auto pending = m_pending.take(request);
    if (!pending.waiting) return;
    // A negative index means no choice and leaves nullopt. The result must be written before
    // resuming, as the coroutine reads it at once.
    if (index >= 0) *pending.result = index;
    pending.waiting.resume();
}

} // namespace reelwick
