#pragma once

// A coroutine a test starts and leaves to run on its own: the test goes on stepping the clock or
// answering through the service double (or the fake peer), and reads `done` and `value` once the
// work has ended.
//     const auto started = startTask(workflow.registerParticipant(intake));
//     QTRY_VERIFY(started->done);

#include <QCoroTask>

#include <memory>
#include <utility>

template <typename Result>
struct StartedTask {
    bool done = false;
    Result value{};
};

namespace startedTask {

template <typename Result>
QCoro::Task<> runToTheEnd(QCoro::Task<Result> task, std::shared_ptr<StartedTask<Result>> started) {
    started->value = co_await std::move(task);
    started->done = true;
}

} // namespace startedTask

template <typename Result>
std::shared_ptr<StartedTask<Result>> startTask(QCoro::Task<Result> task) {
    auto started = std::make_shared<StartedTask<Result>>();
    startedTask::runToTheEnd(std::move(task), started);
    return started;
}
