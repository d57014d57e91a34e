#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// A value that a coroutine awaits and that arrives once. The first `resume` wins and wakes the
// waiter, if one waits, before it returns; later calls do nothing. Copies share one state, so
// whoever may deliver the value (a signal, a timeout, an acknowledgement) can hold a copy.
// Everything runs on the main thread, so no lock is needed.
template <typename T>
class Completion {
public:
    Completion() : m_state(std::make_shared<State>()) {}

    // Returns whether this call delivered the value.
    bool resume(T value) const {
        if (m_state->value) {
            return false;
        }
        m_state->value = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, {})) {
            waiter.resume();
        }
        return true;
    }

    auto operator co_await() const noexcept { return Awaiter{m_state}; }

    // Two completions are equal when they are copies of one.
    friend bool operator==(const Completion& a, const Completion& b) {
        return a.m_state == b.m_state;
    }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        T await_resume() const { return *state->value; }
    };

    std::shared_ptr<State> m_state;
};
