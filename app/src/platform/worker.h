// Runs blocking work (hashing, copying, packing) on the shared thread pool and resumes the awaiting
// coroutine on its own thread. An exception thrown by the work is rethrown at the `co_await`.
#pragma once

#include <QtConcurrent/QtConcurrent>
#include <exception>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace reelwick {

template <typename Work> auto onWorker(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        auto future = QtConcurrent::run([work = std::move(work)]() mutable -> std::exception_ptr {
            try {
                work();
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        });
        std::exception_ptr failure = co_await future;
        if (failure) std::rethrow_exception(failure);
    } else {
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr failure;
        };
        auto future = QtConcurrent::run([work = std::move(work)]() mutable -> Outcome {
            try {
                return Outcome { work(), nullptr };
            } catch (...) {
                return Outcome { std::nullopt, std::current_exception() };
            }
        });
        Outcome outcome = co_await future;
        if (outcome.failure) std::rethrow_exception(outcome.failure);
        co_return std::move(*outcome.value);
    }
}

} // namespace reelwick
