#include "ui/HomePassword.h"

#include "platform/AppSettings.h"
#include "ui/UiLogging.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <optional>

namespace HomePassword {
namespace {

constexpr auto algorithm = QCryptographicHash::Sha256;
constexpr const char* scheme = "pbkdf2-sha256";
constexpr int iterations = 50000; // about 0.1 s per check here
constexpr int saltLength = 16;
constexpr int keyLength = 32;
// Bounds for a stored iteration count, so that an edited setting cannot stall the app.
constexpr int minimumIterations = 1000;
constexpr int maximumIterations = 2'000'000;

// The record of the default code (the README names it), with a fixed salt.
constexpr const char* defaultRecord =
    "pbkdf2-sha256$50000$XQxvHporR8O44fBKfSbJ4w==$N63OqX4SPoPrzTH0CrmGCJhNc5O9vSoTuNugvwZWSvk=";

struct Record {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

QByteArray derive(const QString& code, const QByteArray& salt, int rounds) {
    return QPasswordDigestor::deriveKeyPbkdf2(algorithm, code.toUtf8(), salt, rounds, keyLength);
}

// "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>"
std::optional<Record> parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String(scheme)) {
        return std::nullopt;
    }
    bool isNumber = false;
    const int rounds = parts[1].toInt(&isNumber);
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!isNumber || rounds < minimumIterations || rounds > maximumIterations || !salt ||
        salt.decoded.isEmpty() || !key || key.decoded.size() != keyLength) {
        return std::nullopt;
    }
    return Record{rounds, salt.decoded, key.decoded};
}

QString format(const Record& record) {
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(scheme))
        .arg(record.iterations)
        .arg(QString::fromLatin1(record.salt.toBase64()),
             QString::fromLatin1(record.key.toBase64()));
}

// Compares in time independent of where the first difference lies.
bool equalKeys(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

} // namespace

bool isValidCode(const QString& code) {
    if (code.size() != 4) {
        return false;
    }
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

bool setCode(const QString& code) {
    if (!isValidCode(code)) {
        return false;
    }
    Record record;
    record.iterations = iterations;
    record.salt.resize(saltLength);
    QRandomGenerator::system()->generate(record.salt.begin(), record.salt.end());
    record.key = derive(code, record.salt, record.iterations);
    AppSettings::setValue(QString::fromLatin1(settingKey), format(record));
    AppSettings::sync();
    return true;
}

bool matches(const QString& input) {
    const QString key = QString::fromLatin1(settingKey);
    QString stored = AppSettings::contains(key) ? AppSettings::value(key).toString()
                                                : QString::fromLatin1(defaultRecord);
    // A code typed into the settings file by hand is taken as the code and hashed at once.
    if (isValidCode(stored)) {
        setCode(stored);
        stored = AppSettings::value(key).toString();
    }
    std::optional<Record> record = parse(stored);
    if (!record) {
        // Locking everyone out helps nobody: the default code holds until a new one is set.
        qCWarning(lcUi, "The home code setting cannot be read; the default code holds until a "
                        "new code is set with --set-home-code.");
        record = parse(QString::fromLatin1(defaultRecord));
    }
    return equalKeys(derive(input, record->salt, record->iterations), record->key);
}

} // namespace HomePassword
