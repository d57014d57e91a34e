/*
 * Pairs each acknowledgement with the wait for its request id. `waitFor` first takes a held
 * acknowledgement; otherwise it registers a Completion in `m_pending` and starts `endWaitAfter`,
 * which sleeps on the clock and then ends that wait with nothing. `deliver` resumes the pending
 * waiter, or else holds the acknowledgement with an expiry for a wait that starts late. A second
 * held acknowledgement for the same id replaces the first.
 */
#include "service/ControlAcknowledgements.h"

#include "platform/Clock.h"

#include <QPointer>

ControlAcknowledgements::ControlAcknowledgements(Clock* clock, QObject* parent)
    : QObject(parent), m_clock(clock) {}

QCoro::Task<std::optional<KorvixControlAck>>
ControlAcknowledgements::waitFor(QString requestId, std::chrono::milliseconds timeout) {
    prune();
    if (const auto held = m_held.constFind(requestId); held != m_held.constEnd()) {
        // It came before anyone waited: used up at once.
        const KorvixControlAck ack = held->ack;
        m_held.erase(held);
        co_return ack;
    }
    // The waiter is registered before the timer starts, so the timer finds it. `endWaitAfter` is
    // not awaited: it runs at once up to its sleep and then goes on beside this wait.
    const Waiter waiter;
    m_pending.insert(requestId, waiter);
    endWaitAfter(requestId, waiter, timeout);
    co_return co_await waiter;
}

QCoro::Task<> ControlAcknowledgements::endWaitAfter(QString requestId, Waiter waiter,
                                                    std::chrono::milliseconds timeout) {
    const QPointer<ControlAcknowledgements> self(this);
    co_await m_clock->sleep(timeout);
    if (self) {
        const auto pending = m_pending.constFind(requestId);
        // Completions compare by shared state, so a newer wait for the same id, started after
        // `deliver` erased this one, is left alone.
        if (pending == m_pending.constEnd() || *pending != waiter) {
            co_return; // the acknowledgement came first
        }
        m_pending.erase(pending);
    }
    // Also when the acknowledgements are gone, so that the waiter is not left hanging.
    waiter.resume(std::nullopt);
}

void ControlAcknowledgements::deliver(const KorvixControlAck& ack) {
    if (!ack.requestId) {
        return;
    }
    const QString requestId = *ack.requestId;
    if (const auto pending = m_pending.constFind(requestId); pending != m_pending.constEnd()) {
        const Waiter waiter = *pending;
        m_pending.erase(pending);
        waiter.resume(ack);
        return;
    }
    prune();
    // With `nowMs` at 1000, the acknowledgement expires at 6000, and any prune at 6000 or later
    // drops it.
    m_held.insert(requestId, Held{ack, m_clock->nowMs() + holdTime.count()});
}

void ControlAcknowledgements::prune() {
    const qint64 now = m_clock->nowMs();
    m_held.removeIf([now](const auto& entry) { return entry.value().expiresAtMs <= now; });
}
