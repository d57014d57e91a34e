#pragma once

#include "protocol/KorvixControlAck.h"
#include "service/Completion.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class Clock;

// Korvix's acknowledgements matched to the control requests that wait for them, by request id.
// A request waits at most its own time; an acknowledgement that comes while nobody waits for it
// is held `holdTime` for a wait that starts late, and used up by it. Held acknowledgements are
// pruned when a wait starts or an acknowledgement is held, never by themselves.
class ControlAcknowledgements : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds holdTime{5'000};

    explicit ControlAcknowledgements(Clock* clock, QObject* parent = nullptr);

    // The acknowledgement of `requestId`, or nothing once `timeout` has passed without one. Also
    // ends, with nothing, when these acknowledgements are gone by then.
    QCoro::Task<std::optional<KorvixControlAck>> waitFor(QString requestId,
                                                         std::chrono::milliseconds timeout);
    // Resumes the wait for the acknowledgement's request, or holds it. One without a request id
    // is for nobody.
    void deliver(const KorvixControlAck& ack);

    int pendingCount() const { return int(m_pending.size()); }
    int heldCount() const { return int(m_held.size()); }

private:
    using Waiter = Completion<std::optional<KorvixControlAck>>;
    struct Held {
        KorvixControlAck ack;
        qint64 expiresAtMs = 0;
    };

    QCoro::Task<> endWaitAfter(QString requestId, Waiter waiter, std::chrono::milliseconds timeout);
    void prune();

    Clock* const m_clock;
    QHash<QString, Waiter> m_pending;
    QHash<QString, Held> m_held;
};
