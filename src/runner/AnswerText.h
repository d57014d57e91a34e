#pragma once

#include "protocol/KorvixDevice.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The stored texts of answers and the readings of typed text: plain functions of their inputs,
// shared by the runner's drafts and its page model.
namespace answerText {

// True when the first code point of the user-perceived character is a number in Unicode's
// sense (numeric type decimal, digit or numeric: Arabic-Indic digits and vulgar fractions too).
bool isNumberCharacter(const QString& character);
// True when every user-perceived character of the text is a number; true for the empty text.
bool isAllNumbers(const QString& text);
// Why a digits-only text is not acceptable: "Spaces are not allowed. Use digits only." for the
// first character that is white space, else that character between double quotes followed by
// " is not allowed. Use digits only."; absent when every character is a number.
std::optional<QString> digitsOnlyValidationMessage(const QString& text);

// The number a text spells, the whole text being the number: an optional sign, digits with an
// optional decimal point, an optional exponent; no spaces, no "inf" or "nan", nothing that
// overflows to an infinity.
std::optional<double> strictDecimal(const QString& text);
// The whole number of a slider value, truncated toward zero, in decimal; absent for a value that
// is not finite or lies outside the 64-bit range.
std::optional<QString> truncatedWholeNumber(double value);
// A bound as a decimal number's standard text: whole numbers keep one fractional digit ("1.0",
// "-5.0"), other numbers their shortest form ("2.5").
QString decimalText(double value);

// The parts of a stored choice answer: split at "; ", each trimmed, blank parts dropped.
QStringList selectedOptions(const std::optional<QString>& storedAnswer);
// The option and the typed text of one stored part: the part itself when it is an option, else
// the first "Other" option that, followed by one space, begins it, with the rest as the typed
// text; otherwise the part as a value of its own.
std::pair<QString, std::optional<QString>> splitOtherAnswer(const QString& part,
                                                            const QStringList& options);
// The stored form of a single choice: the answer itself unless it is an "Other" option; then the
// answer, one space and the typed text, or absent without a typed text.
std::optional<QString> composeOtherAnswer(const QString& answer,
                                          const std::optional<QString>& openText);
// The chosen options: those among `options` in their order, then the others sorted ascending.
QStringList orderedSelectedOptions(const QStringList& options, const QSet<QString>& selected);

// The device a label of the intake's device choice names: the first device whose display name
// is the trimmed label, else the number of a label "Device <n>" (the label of a device without
// an alias; any case), else the label read as a whole decimal integer. Any other label names no
// device: a label that only mentions a number ("Lab 2 device") is not read as that device.
std::optional<qint64> deviceID(const QString& label, const QList<KorvixDevice>& devices);
// The device id a stored answer holds: the trimmed text read as a whole decimal integer only.
std::optional<qint64> storedDeviceID(const QString& stored);

} // namespace answerText
