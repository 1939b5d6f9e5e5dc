// Awaiting the end of a started QProcess, whether it ran or failed to start at all (a missing
// program must end the wait at once, not after a time-out).
#pragma once

#include <QObject>
#include <QProcess>
#include <coroutine>
#include <memory>

namespace reelwick {

// Awaiting a named `ProcessEnd end { process }` gives true for a normal exit with status 0. (Build it
// as a local: g++ 12 mishandles an awaiter with members built inside the co_await expression.)
struct ProcessEnd {
    QProcess& process;
    std::shared_ptr<bool> failedToStart = std::make_shared<bool>(false);

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [waiting, resumed] {
            if (*resumed) return;
            *resumed = true;
            waiting.resume();
        };
        // Queued: the waiting coroutine may destroy the process, which must not happen inside its signal.
        QObject::connect(&process, &QProcess::finished, &process, resume, Qt::QueuedConnection);
        QObject::connect(
            &process, &QProcess::errorOccurred, &process,
            [resume, failed = failedToStart](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart) return;
                *failed = true;
                resume();
            },
            Qt::QueuedConnection);
    }
    bool await_resume() const
    {
        return !*failedToStart && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

} // namespace reelwick
