#pragma once

#include <QString>
#include <QtGlobal>

namespace submissionAttempts {

// The line of a not-sent ending that says when the answers were last tried: "Not sent, tried at
// 14:31" after the first failed attempt, "Still not sent, tried at 14:32" after each later one,
// so that a failed "Try again" changes what the screen says. `endedMs` is when the last attempt
// ended (ms since 1970), shown in local time, hours and minutes, 24-hour. Empty while no attempt
// has failed.
QString notSentLine(int failedAttempts, qint64 endedMs);

} // namespace submissionAttempts
