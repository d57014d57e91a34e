#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <optional>

// Bytes as text when they are valid UTF-8, and nothing otherwise. QString::fromUtf8 would
// silently replace bad bytes; this also refuses a sequence cut off at the end. `extra` adds
// decoder flags (ConvertInitialBom keeps a leading byte-order mark in the text).
std::optional<QString> strictUtf8(QByteArrayView data, QStringConverter::Flags extra = {});
