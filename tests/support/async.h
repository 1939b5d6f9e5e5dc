// Runs a coroutine to its end inside a nested event loop, rethrowing its failure.
#pragma once

#include "qt_printers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace reelwick::testing {

namespace detail {
template <typename T>
QCoro::Task<> capture(
    QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& failure, bool& done, QEventLoop& loop)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}
inline QCoro::Task<> captureVoid(
    QCoro::Task<> task, std::exception_ptr& failure, bool& done, QEventLoop& loop)
{
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

// Waits at most `timeoutMs` (then fails with std::runtime_error, so a broken test cannot hang).
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 30000)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    detail::capture(std::move(task), result, failure, done, loop);
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) throw std::runtime_error("the coroutine did not finish in time");
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

inline void await(QCoro::Task<> task, int timeoutMs = 30000)
{
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    detail::captureVoid(std::move(task), failure, done, loop);
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) throw std::runtime_error("the coroutine did not finish in time");
    if (failure) std::rethrow_exception(failure);
}

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns whether it holds.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() > timeoutMs) loop.quit();
    });
    poll.start(5);
    if (!condition()) loop.exec();
    return condition();
}

} // namespace reelwick::testing
