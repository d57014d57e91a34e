#include "protocol/KorvixHostConfig.h"

#include "platform/AppSettings.h"

#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <limits>

namespace {

bool isAsciiLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Characters of a host name or IPv4 address. Everything else is refused before the URL check,
// because Qt's host parsing maps or repairs some text (full-width characters, percent escapes,
// a zone id) into something else.
bool isNameCharacter(QChar c) {
    return isAsciiLetterOrDigit(c) || c == u'-' || c == u'_' || c == u'.';
}

bool isIpv6Character(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') ||
           c == u':' || c == u'.';
}

bool allOf(const QString& text, bool (*accepted)(QChar)) {
    return std::all_of(text.cbegin(), text.cend(), accepted);
}

// The ACE form ("xn--caf-dma.local") of an international host name. Refused when the name does
// not come back unchanged but for letter case: IDNA maps some text to other names (full-width
// letters to ASCII ones, some symbols to letters), and a host must be the one that was typed.
std::optional<QString> aceHost(const QString& host) {
    const QByteArray ace = QUrl::toAce(host, QUrl::AceTransitionalProcessing);
    if (ace.isEmpty()) {
        return std::nullopt;
    }
    const QString text = QString::fromLatin1(ace);
    if (!allOf(text, isNameCharacter) ||
        QUrl::fromAce(ace, QUrl::IgnoreIDNWhitelist).compare(host, Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return text;
}

// Whether a host's last label (before a root dot) is a number, decimal or "0x" hex: the host is
// then an IPv4 address to Qt and to the system, whatever else it holds.
bool endsInHostNumber(const QString& host) {
    QStringList labels = host.split(u'.');
    if (labels.size() > 1 && labels.last().isEmpty()) {
        labels.removeLast();
    }
    const QString last = labels.last();
    if (last.isEmpty()) {
        return false;
    }
    if (last.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        return std::all_of(last.cbegin() + 2, last.cend(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
    }
    return std::all_of(last.cbegin(), last.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Four decimal octets 0 to 255 without leading zeros ("192.168.0.5"). The short, octal and hex
// forms that Qt and the system also take ("192.168.5" is 192.168.0.5) are not what was meant.
bool isDottedQuad(const QString& host) {
    const QStringList octets = host.split(u'.');
    return octets.size() == 4 && std::all_of(octets.cbegin(), octets.cend(), [](const QString& o) {
               if (o.isEmpty() || o.size() > 3 || (o.size() > 1 && o.front() == u'0') ||
                   !std::all_of(o.cbegin(), o.cend(),
                                [](QChar c) { return c >= u'0' && c <= u'9'; })) {
                   return false;
               }
               return o.toInt() <= 255;
           });
}

QString storedText(const QString& key) {
    // A settings file gives every scalar back as text; a list is not a host.
    const QVariant value = AppSettings::value(key);
    return value.typeId() == QMetaType::QStringList ? QString() : value.toString();
}

QString configuredHost(const QString& key, const QString& fallback) {
    return normalizedKorvixHost(storedText(key).trimmed()).value_or(fallback);
}

// Whole decimal integers only ("-1", "8080"); no white space, sign-only or overflowing text.
std::optional<qint64> strictInteger(const QString& text) {
    const qsizetype digitsFrom = text.startsWith(u'-') ? 1 : 0;
    if (text.size() == digitsFrom) {
        return std::nullopt;
    }
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 storedInteger(const QString& key) {
    const QVariant value = AppSettings::value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        return unsignedValue > qulonglong(std::numeric_limits<qint64>::max())
                   ? 0
                   : qint64(unsignedValue);
    }
    case QMetaType::QString:
        // Settings files hold every value as text.
        return strictInteger(value.toString()).value_or(0);
    default:
        return 0;
    }
}

} // namespace

std::optional<QUrl> korvixBaseURL(const QString& raw, quint16 port) {
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    QString host = trimmed;
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']') && trimmed.size() > 1) {
        host = trimmed.mid(1, trimmed.size() - 2);
        // A zone id ("%eth0") or anything but an address is refused.
        if (!host.contains(u':') || !allOf(host, isIpv6Character)) {
            return std::nullopt;
        }
    } else if (!allOf(host, isNameCharacter)) {
        // An international name ("café.local") goes on the wire in its ACE form.
        const std::optional<QString> ace = aceHost(host);
        if (!ace) {
            // White space, "/", "?", "#", "@", ":", "%", brackets and text that is no
            // international name end here.
            return std::nullopt;
        }
        host = *ace;
    }
    if (!trimmed.startsWith(u'[') && endsInHostNumber(host) && !isDottedQuad(host)) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    // A host Qt refuses leaves the URL without one rather than invalid.
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QString> normalizedKorvixHost(const QString& raw) {
    if (!korvixBaseURL(raw, defaultKorvixPort)) {
        return std::nullopt;
    }
    return raw.trimmed();
}

QString configuredPrimaryHost() {
    return configuredHost(korvixConfigKey::primaryHost, defaultKorvixPrimaryHost);
}

QString configuredFallbackHost() {
    return configuredHost(korvixConfigKey::fallbackHost, defaultKorvixFallbackHost);
}

QStringList configuredKorvixHosts() {
    QStringList hosts;
    for (const QString& candidate : {configuredPrimaryHost(), configuredFallbackHost()}) {
        const QString host = candidate.trimmed();
        if (!host.isEmpty() && !hosts.contains(host)) {
            hosts.append(host);
        }
    }
    return hosts;
}

quint16 korvixPort(qint64 stored) {
    return stored >= 1 && stored <= 65535 ? quint16(stored) : defaultKorvixPort;
}

quint16 configuredKorvixPort() {
    return korvixPort(storedInteger(korvixConfigKey::port));
}

const QSet<QString>& requiredKorvixFeatures() {
    static const QSet<QString> features{
        QStringLiteral("multi_occupancy_phases"),
        QStringLiteral("live_device_filtering"),
        QStringLiteral("recording_firmware_dispatch"),
        QStringLiteral("participant_questionnaire_progress"),
        QStringLiteral("control_participants_authoritative"),
    };
    return features;
}
