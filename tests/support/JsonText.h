#pragma once

#include <QByteArray>

// JSON written with single quotes in C++ source, for readable inline fixtures: every ' becomes ".
// Fixtures that need an apostrophe in a value write it as \u0027.
inline QByteArray jsonText(const char* text) {
    QByteArray bytes(text);
    bytes.replace('\'', '"');
    return bytes;
}
