// Starting a coroutine nobody awaits. Its failure would otherwise vanish with the task; here it is
// logged, so a broken channel or file shows up in the output instead of silently stalling a screen.
#pragma once

#include <QtGlobal>
#include <exception>
#include <qcoro/qcorotask.h>

namespace reelwick {

namespace detail {
inline QCoro::Task<> runLogged(QCoro::Task<> task, const char* what)
{
    try {
        co_await task;
    } catch (const std::exception& failure) {
        qWarning("%s failed: %s", what, failure.what());
    }
}
} // namespace detail

inline void startDetached(QCoro::Task<> task, const char* what)
{
    detail::runLogged(std::move(task), what);
}

} // namespace reelwick
