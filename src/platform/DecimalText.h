#pragma once

#include <QStringView>
#include <algorithm>

// Whether `text` is one or more of the ASCII digits 0-9 and nothing else: no sign, no spaces, no
// other script's digits (QString's number parsing takes a sign and surrounding spaces).
inline bool isDecimalDigits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
