#pragma once

#include <QCoroTask>
#include <QList>
#include <utility>
#ifndef Q_MOC_RUN
// moc reads the headers of its classes with C++17's predefined macros, where the standard
// coroutine header does not parse; it needs nothing of this one.
#include "service/Completion.h"
#endif

// The answer of one operation and the calls it received. A call answers `answer` at once, or,
// while `holds` is set, waits until the test calls `resume`, oldest call first.
template <typename Call, typename Result>
class ScriptedOperation {
public:
    QList<Call> calls;
    Result answer{};
    bool holds = false;

    QCoro::Task<Result> run(Call call) {
        calls.append(std::move(call));
        if (!holds) {
            // A copy: QCoro's promise moves from what co_return names, and the answer serves
            // every later call too.
            Result result = answer;
            co_return result;
        }
        Completion<Result> reply;
        m_held.append(reply);
        co_return co_await reply;
    }

    int heldCount() const { return int(m_held.size()); }
    // Finishes the oldest held call with `result`; false when none is held.
    bool resume(Result result) {
        if (m_held.isEmpty()) {
            return false;
        }
        return m_held.takeFirst().resume(std::move(result));
    }
    // Finishes every held call with `answer`.
    void release() {
        while (resume(answer)) {
        }
    }

private:
    QList<Completion<Result>> m_held;
};
