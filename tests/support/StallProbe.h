#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the event loop of the thread it lives on: a timer that should fire every 5 ms notes
// the longest time between two of its firings. A loop kept busy by one piece of work shows as a
// long gap.
class StallProbe : public QObject {
    Q_OBJECT
public:
    explicit StallProbe(QObject* parent = nullptr);

    // Begins watching afresh.
    void start();
    void stop();
    // The longest gap seen since `start`, in milliseconds.
    qint64 longestStallMs() const { return m_longestMs; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_sinceLastTick;
    qint64 m_longestMs = 0;
};
