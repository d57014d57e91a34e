// Matching Korvix's acknowledgement frames to the control requests that wait for them.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"

// Pairs acknowledgement frames with the control requests waiting for them, whichever arrives
// first. A waiter first takes an acknowledgement already held in `m_recentControlAcks`; otherwise
// it parks a shared `AckBox` in `m_pendingControlAcks` and starts a timer coroutine.
// `deliverControlAck` either resumes the parked box or holds the acknowledgement for
// `controlAckHoldTime`. The timer resumes the box with nothing if no acknowledgement took it
// first, and compares box identity so it only removes its own entry.
QCoro::Task<std::optional<KorvixControlAck>>
ZubKorvixService::waitForControlAck(QString requestId, std::chrono::milliseconds timeout) {
    // Expired held entries go first, so an acknowledgement past its hold time counts as absent and
    // the caller waits instead.
    pruneRecentControlAcks();
    if (const auto held = m_recentControlAcks.constFind(requestId);
        held != m_recentControlAcks.constEnd()) {
        // It came before anyone waited: used up at once.
        const KorvixControlAck ack = held->ack;
        m_recentControlAcks.erase(held);
        co_return ack;
    }
    // Shared because both the pending map and the timer coroutine hold the box, and the timer
    // compares this pointer.
    const auto box = std::make_shared<AckBox>();
    registerAckBox(requestId, box, timeout);
    co_return co_await box->waiter;
}

void ZubKorvixService::registerAckBox(const QString& requestId, const std::shared_ptr<AckBox>& box,
                                      std::chrono::milliseconds timeout) {
    // A second registration under the same id replaces the first in the map, and the identity
    // check in `ackTimeout` then keeps the older timer from removing the newer box.
    m_pendingControlAcks.insert(requestId, box);
    // Not awaited: the timer runs on its own while the caller suspends on the box.
    ackTimeout(requestId, box, timeout);
}

QCoro::Task<> ZubKorvixService::ackTimeout(QString requestId, std::shared_ptr<AckBox> box,
                                           std::chrono::milliseconds timeout) {
    QPointer<ZubKorvixService> self(this);
    co_await m_clock->sleep(timeout);
    if (self) {
        const auto pending = self->m_pendingControlAcks.constFind(requestId);
        if (pending == self->m_pendingControlAcks.constEnd() || *pending != box) {
            co_return; // the acknowledgement came first
        }
        self->m_pendingControlAcks.erase(pending);
    }
    // Also when the service is gone, so that the waiter is not left hanging.
    box->waiter.resume(std::nullopt);
}

void ZubKorvixService::deliverControlAck(const KorvixControlAck& ack) {
    const QString requestId = *ack.requestId;
    // `take` removes the entry, so the timer that wakes later finds no match and returns without
    // resuming.
    if (const std::shared_ptr<AckBox> box = m_pendingControlAcks.take(requestId)) {
        box->waiter.resume(ack);
        return;
    }
    pruneRecentControlAcks();
    // Stored with an expiry of now plus the hold time; with `nowMs` at 10000 and a 5000 ms hold,
    // the stamp is 15000.
    m_recentControlAcks.insert(
        requestId, RecentControlAck{ack, m_clock->nowMs() + controlAckHoldTime.count()});
}

void ZubKorvixService::pruneRecentControlAcks() {
    const qint64 now = m_clock->nowMs();
    m_recentControlAcks.removeIf([now](const auto& entry) { return !entry.value().isValid(now); });
}
