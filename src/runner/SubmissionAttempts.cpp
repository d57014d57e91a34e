/*
 * Formats the not-sent line: the failure count picks the wording, and the end time is shown as
 * local HH:mm.
 */
#include "runner/SubmissionAttempts.h"

#include <QDateTime>

namespace submissionAttempts {

QString notSentLine(int failedAttempts, qint64 endedMs) {
    // A count of zero or below gives no line.
    if (failedAttempts <= 0) {
        return {};
    }
    const QString time =
        QDateTime::fromMSecsSinceEpoch(endedMs).toLocalTime().toString(QStringLiteral("HH:mm"));
    return failedAttempts == 1 ? QStringLiteral("Not sent, tried at %1").arg(time)
                               : QStringLiteral("Still not sent, tried at %1").arg(time);
}

} // namespace submissionAttempts
