/*
 * Maps the settings card's primary-host choice to and from the two built-in host names. It also
 * checks a typed port text strictly, digit by digit, rather than with a lenient parse.
 */
#include "settings/HostPortRules.h"

#include "protocol/KorvixHostConfig.h"

#include <limits>

namespace hostPortRules {

QString builtInHost(PrimaryHostChoice choice) {
    switch (choice) {
    case PrimaryHostChoice::korvix1:
        return defaultKorvixPrimaryHost;
    case PrimaryHostChoice::korvix2:
        return secondKorvixPrimaryHost;
    case PrimaryHostChoice::custom:
        break;
    }
    // Reached for custom and for any value outside the enum.
    return {};
}

PrimaryHostChoice choiceForHost(const QString& host) {
    if (host == defaultKorvixPrimaryHost) {
        return PrimaryHostChoice::korvix1;
    }
    if (host == secondKorvixPrimaryHost) {
        return PrimaryHostChoice::korvix2;
    }
    return PrimaryHostChoice::custom;
}

std::optional<int> validatedPort(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    qsizetype at = 0;
    bool negative = false;
    if (trimmed.front() == QLatin1Char('+') || trimmed.front() == QLatin1Char('-')) {
        negative = trimmed.front() == QLatin1Char('-');
        at = 1;
    }
    if (at == trimmed.size()) {
        return std::nullopt;
    }
    // The magnitude, refused once it leaves the 64-bit range.
    quint64 magnitude = 0;
    // A signed 64-bit bound, one larger after a minus sign, so an overlong number is refused here
    // before the sign and range checks.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed.at(at);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        const quint64 digit = quint64(c.unicode() - u'0');
        // True exactly when magnitude * 10 + digit would exceed limit, tested without the
        // multiplication wrapping around.
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    // A sign is accepted only to be refused when it is negative. "+80" and " 080 " give 80, while
    // "-1", "0" and "65536" give nothing.
    if (negative || magnitude < 1 || magnitude > 65535) {
        return std::nullopt;
    }
    return int(magnitude);
}

} // namespace hostPortRules
