// Waiting for a callback: suspends the awaiting coroutine and hands its handle to `start`, which
// arranges for it to be resumed (once) when the answer is there. Build it as a named local before
// `co_await`: g++ 12 destroys an awaiter with members built inside the co_await expression twice.
#pragma once

#include <coroutine>
#include <functional>

namespace reelwick {

struct Suspend {
    std::function<void(std::coroutine_handle<>)> start;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { start(waiting); }
    void await_resume() const noexcept { }
};

} // namespace reelwick
