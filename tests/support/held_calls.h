// Calls of a scripted engine that wait until the test lets them go, to play a slow engine.
#pragma once

#include "platform/suspend.h"

#include <coroutine>
#include <vector>

namespace reelwick::testing {

class HeldCalls {
public:
    // Build it as a named local and co_await it: the call waits until `release`.
    Suspend hold()
    {
        return Suspend { [this](std::coroutine_handle<> handle) { m_held.push_back(handle); } };
    }
    void release()
    {
        auto held = std::move(m_held);
        m_held.clear();
        for (auto handle : held)
            handle.resume();
    }

private:
    std::vector<std::coroutine_handle<>> m_held;
};

} // namespace reelwick::testing
