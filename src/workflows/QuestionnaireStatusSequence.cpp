#include "workflows/QuestionnaireStatusSequence.h"

#include "platform/AppSettings.h"

namespace questionnaireStatusSequence {
namespace {

QString settingKey(const QString& key) {
    return QStringLiteral("questionnaireStatusSeq/") + key;
}

} // namespace

QString key(qint64 deviceId, const QString& slot) {
    return QString::number(deviceId) + QLatin1Char('-') + slot;
}

qint64 last(const QString& key) {
    bool isNumber = false;
    const qint64 stored = AppSettings::value(settingKey(key)).toLongLong(&isNumber);
    return isNumber && stored > 0 ? stored : 0;
}

qint64 take(const QString& key) {
    const qint64 next = last(key) + 1;
    AppSettings::setValue(settingKey(key), next);
    // Written through at once: a crash right after the report must not hand its number out again.
    AppSettings::sync();
    return next;
}

} // namespace questionnaireStatusSequence
