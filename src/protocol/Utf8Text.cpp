/*
 * A Stateless decoder keeps nothing pending between calls, so a truncated final sequence counts as
 * an error.
 */
#include "protocol/Utf8Text.h"

#include <QStringDecoder>

std::optional<QString> strictUtf8(QByteArrayView data, QStringConverter::Flags extra) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | extra);
    QString text = decoder(data);
    // Any error discards the whole text.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}
