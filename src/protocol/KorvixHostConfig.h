#pragma once

// Where Korvix is reached: the host names the researcher configured (with built-in defaults),
// the port, and the features a host must advertise before the app uses it. Settings are read
// afresh at every call, so a change in the settings card takes effect at the next read.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace korvixConfigKey {
inline const QString primaryHost = QStringLiteral("korvixConfig.primaryHost");
inline const QString fallbackHost = QStringLiteral("korvixConfig.fallbackHost");
inline const QString port = QStringLiteral("korvixConfig.port");
} // namespace korvixConfigKey

// Used when nothing acceptable is stored. Never written to the settings.
inline const QString defaultKorvixPrimaryHost = QStringLiteral("korvix.local");
inline const QString defaultKorvixFallbackHost = QStringLiteral("192.168.1.20");
inline constexpr quint16 defaultKorvixPort = 18080;

// The trimmed host when it is one an http URL can be built on without the text changing what
// the URL means, else nothing. Accepts host names and IPv4 addresses of ASCII letters, digits,
// '-', '_' and '.', and IPv6 addresses in square brackets; letter case and brackets are kept.
std::optional<QString> normalizedKorvixHost(const QString& raw);
// "http://<host>:<port>" for a host `normalizedKorvixHost` accepts, else nothing.
std::optional<QUrl> korvixBaseURL(const QString& raw, quint16 port);

// The stored host when acceptable, else its built-in default; never empty.
QString configuredPrimaryHost();
QString configuredFallbackHost();

// The hosts to try, primary first, without exact duplicates (one or two entries).
QStringList configuredKorvixHosts();

// The port for a stored value: 1…65535 as is, anything else the default port.
quint16 korvixPort(qint64 stored);
// The port under "korvixConfig.port"; a value that is missing or not an integer counts as 0.
quint16 configuredKorvixPort();

// The feature names a Korvix host's discovery document must all list.
const QSet<QString>& requiredKorvixFeatures();
