#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until `done` holds, looking again after every batch of events and
// sleeping in between until the next event comes (a reply, a frame, a record from the reader's
// thread): no fixed polling step, so a test goes on the moment its condition holds. Gives up
// after `timeoutMs`; whether `done` holds.
template <typename Predicate>
bool waitForEvents(Predicate done, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop at the deadline should no other event come.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
