/*
 * Reads and writes the strict date-time form of questionnaire documents. `parse` checks the exact
 * length and separator positions first, reads each fixed-width digit field, lets QDate and QTime
 * reject impossible values, and then subtracts the zone offset to get a UTC instant. `format`
 * writes any instant back in UTC with a "Z", so a parsed "+hh:mm" date comes back in its UTC
 * spelling.
 */
#include "catalogue/InternetDateTime.h"

#include <QDate>
#include <QTime>

namespace {

// The decimal value of `count` ASCII digits at `at`, or -1 when one of them is not a digit.
int digits(const QString& text, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Only called after `parse` has checked the length, because `at` needs an index inside the string.
bool isAt(const QString& text, qsizetype at, char16_t expected) {
    return text.at(at).unicode() == expected;
}

} // namespace

namespace internetDateTime {

std::optional<QDateTime> parse(const QString& text) {
    // yyyy-MM-ddTHH:mm:ss, then "Z" or "+hh:mm" / "-hh:mm".
    constexpr qsizetype localLength = 19;
    // Only 20 characters ("…Z") or 25 ("…+hh:mm") pass. "2025-03-01T09:30:00.5Z" has 22 and is
    // refused here, and so is any fractional second.
    if (text.size() != localLength + 1 && text.size() != localLength + 6) {
        return std::nullopt;
    }
    if (!isAt(text, 4, u'-') || !isAt(text, 7, u'-') || !isAt(text, 10, u'T') ||
        !isAt(text, 13, u':') || !isAt(text, 16, u':')) {
        return std::nullopt;
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // `digits` gives -1 for any non-digit. "2025-0a-01T…" makes month -1, and the text is refused.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (text.size() == localLength + 1) {
        if (!isAt(text, localLength, u'Z')) {
            return std::nullopt;
        }
    } else {
        const bool plus = isAt(text, localLength, u'+');
        if ((!plus && !isAt(text, localLength, u'-')) || !isAt(text, localLength + 3, u':')) {
            return std::nullopt;
        }
        const int offsetHours = digits(text, localLength + 1, 2);
        const int offsetMinutes = digits(text, localLength + 4, 2);
        // The offset has its own limits because it never passes through QTime: hours 0 to 23,
        // minutes 0 to 59.
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // "+01:00" gives 3600 seconds and "-01:00" gives -3600.
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (plus ? 1 : -1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Four digits allow year 0, which is refused explicitly. QDate and QTime refuse values such as
    // 2025-02-30 or 24:00:00.
    if (year < 1 || !date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // The wall time is read as if it were UTC and the offset is then removed.
    // "2025-03-01T10:30:00+01:00" becomes 10:30 UTC minus 3600 s, which is 09:30 UTC.
    const QDateTime instant = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    const int utcYear = instant.date().year();
    // Shifting by the offset can leave the range. "0001-01-01T00:30:00+01:00" lands in year 0, and
    // "9999-12-31T23:30:00-01:00" lands in year 10000.
    if (utcYear < 1 || utcYear > 9999) {
        return std::nullopt;
    }
    return instant;
}

QString format(const QDateTime& instant) {
    // Converting first means instants with any zone are written as UTC. Milliseconds are not
    // printed, so 09:30:00.750 comes out as "…T09:30:00Z".
    const QDateTime utc = instant.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(),
                             date.day(), time.hour(), time.minute(), time.second());
}

} // namespace internetDateTime
