#pragma once

#include <QString>
#include <QtGlobal>

// The sequence numbers of questionnaire status reports, per report key (device id, "-", slot
// text). Korvix drops a report whose idempotency key it has seen, and the key holds the number:
// so the numbers keep rising for a key across runners and app restarts, kept in the app's
// settings. Main thread only.
namespace questionnaireStatusSequence {

// The report key of a device's questionnaire slot: the device id, "-", the slot text.
QString key(qint64 deviceId, const QString& slot);
// The last number used for `key`; 0 when none was.
qint64 last(const QString& key);
// The number after the last one used for `key`, recorded as used before it is returned.
qint64 take(const QString& key);

} // namespace questionnaireStatusSequence
