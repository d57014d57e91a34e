#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <memory>
#include <optional>

// The handle of one piece of the service's asynchronous work. Cancelling it sets a flag that the
// work reads after each suspension and aborts the request it is waiting for, which then ends as
// a cancelled request. Copies share one state; two handles are equal when they are the same task.
//
// The abort runs from the event loop, never inside `cancel`: an aborted reply finishes at once and
// would resume the work in the middle of whoever cancelled it (a disconnect handler, say), which
// could then run again inside itself.
class TaskHandle {
public:
    TaskHandle() : m_state(std::make_shared<State>()) {}

    void cancel() const {
        m_state->cancelled = true;
        if (QNetworkReply* reply = m_state->request; reply && reply->isRunning()) {
            QMetaObject::invokeMethod(
                reply,
                [reply] {
                    if (reply->isRunning()) {
                        reply->abort();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    bool isCancelled() const { return m_state->cancelled; }

    // The request the work waits for now; cancelling aborts it.
    void setRequest(QNetworkReply* reply) const { m_state->request = reply; }

    friend bool operator==(const TaskHandle& a, const TaskHandle& b) {
        return a.m_state == b.m_state;
    }

private:
    struct State {
        bool cancelled = false;
        QPointer<QNetworkReply> request;
    };
    std::shared_ptr<State> m_state;
};

// Cancels the task a holder keeps, if any, and forgets it.
inline void cancelTask(std::optional<TaskHandle>& task) {
    if (task) {
        task->cancel();
        task.reset();
    }
}
