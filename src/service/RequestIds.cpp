#include "service/RequestIds.h"

#include "platform/Clock.h"

QString RequestIds::next() {
    ++m_counter; // wraps at the top of its range
    return QStringLiteral("qov-") + QString::number(m_clock->nowMs(), 16) + u'-' +
           QString::number(m_counter, 16);
}
