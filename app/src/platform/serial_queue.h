// Steps that run one after another: each starts when every earlier one has finished, whether that
// one succeeded or failed. Appending returns a task that finishes with the step and carries its
// failure, so a caller may wait for its own step (or not).
#pragma once

#include "platform/suspend.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace reelwick {

class SerialQueue {
public:
    using Step = std::function<QCoro::Task<>()>;

    QCoro::Task<> append(Step step)
    {
        auto previous = m_tail;
        auto mine = std::make_shared<Link>();
        m_tail = mine;
        return run(std::move(previous), std::move(mine), std::move(step));
    }

    // Whether every step appended so far has finished.
    bool idle() const { return m_tail->done; }

private:
    struct Link {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiting;
    };

    // A plain function: the queue may be gone while a step waits.
    static QCoro::Task<> run(std::shared_ptr<Link> previous, std::shared_ptr<Link> mine, Step step)
    {
        if (!previous->done) {
            Suspend turn { [&](std::coroutine_handle<> handle) { previous->waiting.push_back(handle); } };
            co_await turn;
        }
        std::exception_ptr failure;
        try {
            QCoro::Task<> running = step();
            co_await running;
        } catch (...) {
            failure = std::current_exception();
        }
        mine->done = true;
        auto waiting = std::move(mine->waiting);
        for (auto handle : waiting)
            handle.resume();
        if (failure) std::rethrow_exception(failure);
    }

    std::shared_ptr<Link> m_tail = [] {
        auto done = std::make_shared<Link>();
        done->done = true;
        return done;
    }();
};

} // namespace reelwick
