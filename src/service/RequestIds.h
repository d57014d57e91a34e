#pragma once

#include <QString>
#include <QtGlobal>

class Clock;

// The ids of the requests sent to Korvix: "qov-<ms since 1970>-<counter>", both in lowercase
// hexadecimal. One counter for the life of the service, across connections.
class RequestIds {
public:
    explicit RequestIds(Clock* clock) : m_clock(clock) {}

    QString next();

private:
    Clock* const m_clock;
    quint64 m_counter = 0;
};
