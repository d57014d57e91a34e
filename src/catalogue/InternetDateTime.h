#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Dates in questionnaire documents: ISO-8601 internet date-times to the whole second with a zone
// designator ("2025-03-01T09:30:00Z", "2025-03-01T10:30:00+01:00"). Fractional seconds, a
// missing zone or anything looser is not a date here.
namespace internetDateTime {

// The instant, in UTC; none when `text` is not of the form above, names no real date or time,
// or lies outside the years 1 to 9999 in UTC (which could not be written back in this form).
std::optional<QDateTime> parse(const QString& text);

// "yyyy-MM-ddTHH:mm:ssZ" in UTC, milliseconds dropped.
QString format(const QDateTime& instant);

} // namespace internetDateTime
