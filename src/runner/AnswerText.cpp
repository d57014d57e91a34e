/*
 * Reads and writes the text forms of answers, keeping no state between calls. Digits-only checks
 * walk the text by grapheme and ask ICU for the numeric type of each first code point. Strict
 * number parsing matches the decimal form before calling std::from_chars. Choice answers are split
 * at "; " and rejoined with their typed "Other" texts. Device labels resolve by display name, then
 * "Device <n>", then a bare integer.
 */
#include "runner/AnswerText.h"

#include "runner/AnswerKind.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unicode/uchar.h>

namespace answerText {
namespace {

// Calls `visit` with each user-perceived character of the text until it returns false.
template <typename Visit>
void forEachCharacter(const QString& text, Visit visit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // toNextBoundary returns -1 when no boundary is left, so the rest of the text is taken as
        // one last character and the loop always advances.
        if (end <= start) {
            end = text.size();
        }
        if (!visit(text.mid(start, end - start))) {
            return;
        }
        start = end;
    }
}

bool isAsciiDigits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Digits with an optional decimal point (at least one digit on either side), then an optional
// exponent: the form a decimal number is written in.
bool isDecimalNumeral(QStringView text) {
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
        }
        return i - from;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    qsizetype mantissa = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    // Digits before and after the point are counted together, so "5." and ".5" pass but "." and
    // "-" fail.
    if (mantissa == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    // Anything left over, such as a space, "inf" or a second point, rejects the whole text.
    return i == text.size();
}

} // namespace

bool isNumberCharacter(const QString& character) {
    if (character.isEmpty()) {
        return false;
    }
    // A surrogate pair is joined into one code point so characters outside the Basic Multilingual
    // Plane are classified too; marks after the first code point are ignored.
    const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
                               ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                               : character.at(0).unicode();
    return u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isAllNumbers(const QString& text) {
    return !digitsOnlyValidationMessage(text).has_value();
}

std::optional<QString> digitsOnlyValidationMessage(const QString& text) {
    std::optional<QString> message;
    forEachCharacter(text, [&](const QString& character) {
        if (isNumberCharacter(character)) {
            return true;
        }
        // Only the first offending character is reported; returning false stops the walk there.
        message = character.trimmed().isEmpty()
                      ? QStringLiteral("Spaces are not allowed. Use digits only.")
                      : QLatin1Char('"') + character +
                            QStringLiteral("\" is not allowed. Use digits only.");
        return false;
    });
    return message;
}

std::optional<double> strictDecimal(const QString& text) {
    if (!isDecimalNumeral(text)) {
        return std::nullopt;
    }
    // from_chars takes no plus sign.
    const QByteArray latin = (text.startsWith(u'+') ? text.mid(1) : text).toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(),
                                              value, std::chars_format::general);
    // A partial read or a range error such as "1e400" gives no value instead of a clamped or
    // infinite one.
    if (error != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<QString> truncatedWholeNumber(double value) {
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    // 2^63 itself is rejected, since qint64 tops out one below it, while -2^63 still fits.
    if (whole >= limit || whole < -limit) {
        return std::nullopt;
    }
    return QString::number(static_cast<qint64>(whole));
}

QString decimalText(double value) {
    // Whole values below 1e16 get one fixed digit, so 3 gives "3.0"; fractional or larger values
    // take the shortest round-tripping form, so 2.5 gives "2.5".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16) {
        return QString::number(value, 'f', 1);
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QStringList selectedOptions(const std::optional<QString>& storedAnswer) {
    QStringList parts;
    if (!storedAnswer || storedAnswer->isEmpty()) {
        return parts;
    }
    // Splitting at "; " rather than ";" keeps a bare semicolon inside an option, so "a;b; c" gives
    // "a;b" and "c".
    for (const QString& part : storedAnswer->split(QStringLiteral("; "))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            parts.append(trimmed);
        }
    }
    return parts;
}

std::pair<QString, std::optional<QString>> splitOtherAnswer(const QString& part,
                                                            const QStringList& options) {
    if (options.contains(part)) {
        return {part, std::nullopt};
    }
    for (const QString& option : options) {
        // For example, options {"Other"} and the part "Other cat" give ("Other", "cat"); the first
        // matching option in list order wins.
        if (answerKind::isOpenFieldOption(option) && part.startsWith(option + QLatin1Char(' '))) {
            return {option, part.mid(option.size() + 1)};
        }
    }
    return {part, std::nullopt};
}

std::optional<QString> composeOtherAnswer(const QString& answer,
                                          const std::optional<QString>& openText) {
    if (!answerKind::isOpenFieldOption(answer)) {
        return answer;
    }
    // A chosen open-field option with an empty typed text stores nothing.
    if (!openText || openText->isEmpty()) {
        return std::nullopt;
    }
    return answer + QLatin1Char(' ') + *openText;
}

QStringList orderedSelectedOptions(const QStringList& options, const QSet<QString>& selected) {
    QStringList ordered;
    QSet<QString> listed;
    for (const QString& option : options) {
        if (selected.contains(option)) {
            ordered.append(option);
        }
        listed.insert(option);
    }
    QStringList others;
    for (const QString& value : selected) {
        if (!listed.contains(value)) {
            others.append(value);
        }
    }
    // Sorted because QSet iteration order is unspecified, which keeps the stored text stable.
    std::sort(others.begin(), others.end());
    return ordered + others;
}

std::optional<qint64> storedDeviceID(const QString& stored) {
    const QString trimmed = stored.trimmed();
    // The sign is stripped only to check the digits; toLongLong still reads the signed text, so
    // "-12" gives -12.
    const QStringView unsignedPart = trimmed.startsWith(u'+') || trimmed.startsWith(u'-')
                                         ? QStringView(trimmed).mid(1)
                                         : QStringView(trimmed);
    if (!isAsciiDigits(unsignedPart)) {
        return std::nullopt;
    }
    bool ok = false;
    // ok is false on overflow, so an id past the 64-bit range gives no value.
    const qint64 id = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<qint64> deviceID(const QString& label, const QList<KorvixDevice>& devices) {
    const QString trimmed = label.trimmed();
    for (const KorvixDevice& device : devices) {
        if (device.displayName() == trimmed) {
            return device.deviceId;
        }
    }
    // "Device <n>": how a device without an alias is labelled.
    const QLatin1String word("device");
    if (trimmed.size() > word.size() && trimmed.startsWith(word, Qt::CaseInsensitive)) {
        const QString rest = trimmed.mid(word.size());
        // "Device 7" and "device  7" give 7, while "Devices 7" and "Device 7a" give no id and do
        // not fall through to the bare-integer reading.
        if (rest.front().isSpace() && isAsciiDigits(QStringView(rest).trimmed())) {
            return storedDeviceID(rest);
        }
        return std::nullopt;
    }
    // Any other label is read as a bare id, so "42" gives 42 and "Lab 2" gives none.
    return storedDeviceID(trimmed);
}

} // namespace answerText
