#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a normal end of the event loop: the handler only writes a byte
// to a socket pair (all a signal handler may safely do); the loop reads it and emits
// `terminationRequested`, so the app quits through its own code (the service stopped, the store
// saved and closed) instead of being cut off by the signal. One instance at a time.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on, before any event loop exists: a signal that comes
    // meanwhile waits in the socket pair for the object below. Also unblocks them, in case the
    // process was started with them blocked. Call it first thing in `main`; the constructor
    // calls it too.
    static void catchEarly();

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or the handlers could not be set up; the signals then end the
    // process as they would without this object.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};
