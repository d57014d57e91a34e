/*
 * Tests the home code kept in the app settings: which codes are valid and stored, that only the
 * exact code matches, that it is kept as a salted pbkdf2-sha256 hash, that the default code holds
 * until a code is set, that a code typed in by hand is taken and then hashed, and that an
 * unreadable setting falls back to the default without being overwritten. Each test starts from a
 * new TestEnvironment made in init, and defaultCodeHoldsUntilOneIsSet relies on that to begin with
 * no stored code. Both HomePassword and PasswordProtectedHomeButtonController are checked against
 * the same inputs.
 */
#include "TestEnvironment.h"
#include "platform/AppSettings.h"
#include "ui/HomePassword.h"
#include "ui/PasswordProtectedHomeButtonController.h"

#include <QFile>
#include <QtTest>

class TestHomePassword : public QObject {
    Q_OBJECT

private slots:
    void init() { m_environment = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_environment.reset(); }

    // Only exactly four ASCII digits are valid: Arabic-Indic and full-width digits count as digits
    // in Unicode but are still refused, as are whitespace, letters and lengths of three or five.
    void validCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("isValid");
        QTest::newRow("four digits") << "0123" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("three digits") << "123" << false;
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("leading space") << " 123" << false;
        QTest::newRow("trailing newline") << "123\n" << false;
        QTest::newRow("letter") << "12a4" << false;
        QTest::newRow("other script's digits")
            << QString::fromUtf8("\u0661\u0662\u0663\u0664") << false;
        QTest::newRow("full-width digits")
            << QString::fromUtf8("\uFF11\uFF12\uFF13\uFF14") << false;
    }
    void validCodes() {
        QFETCH(QString, code);
        QFETCH(bool, isValid);
        QCOMPARE(HomePassword::isValidCode(code), isValid);
        // setCode gives the same verdict as isValidCode and stores nothing for an invalid code, so
        // the setting key exists exactly when the row is valid.
        QCOMPARE(HomePassword::setCode(code), isValid);
        QCOMPARE(AppSettings::contains(HomePassword::settingKey), isValid);
    }

    // The exact code and nothing else opens the way home.
    void matchesOnlyTheExactCode_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("matches");
        QTest::newRow("right") << "4071" << true;
        QTest::newRow("wrong") << "4072" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading space") << " 4071" << false;
        QTest::newRow("trailing space") << "4071 " << false;
        QTest::newRow("fifth digit") << "40710" << false;
        QTest::newRow("prefix") << "407" << false;
    }
    void matchesOnlyTheExactCode() {
        QFETCH(QString, input);
        QFETCH(bool, matches);
        QVERIFY(HomePassword::setCode(QStringLiteral("4071")));
        QCOMPARE(HomePassword::matches(input), matches);
        // The controller's check must agree with HomePassword on every row, so the button cannot
        // accept what the hash check refuses.
        QCOMPARE(PasswordProtectedHomeButtonController().verifyHomePassword(input), matches);
    }

    // The code is stored only as a salted hash: not in clear, and differently each time.
    void storesOnlyASaltedHash() {
        QVERIFY(HomePassword::setCode(QStringLiteral("4071")));
        const QString first = AppSettings::value(HomePassword::settingKey).toString();
        QVERIFY(HomePassword::setCode(QStringLiteral("4071")));
        const QString second = AppSettings::value(HomePassword::settingKey).toString();
        // The stored value begins with the scheme tag, and a new salt on each setCode makes two
        // hashes of the same code differ.
        QVERIFY(first.startsWith(QLatin1String("pbkdf2-sha256$")));
        QVERIFY(first != second);

        // sync writes the settings to disk so the raw file bytes can be searched: the key name
        // must be there and the clear code must not.
        AppSettings::sync();
        QFile settings(m_environment->settingsFile());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray stored = settings.readAll();
        QVERIFY(stored.contains("homePasswordSetting"));
        QVERIFY(!stored.contains("4071"));
        QVERIFY(HomePassword::matches(QStringLiteral("4071")));
    }

    void newCodeReplacesTheOld() {
        QVERIFY(HomePassword::setCode(QStringLiteral("1111")));
        QVERIFY(HomePassword::setCode(QStringLiteral("2222")));
        QVERIFY(!HomePassword::matches(QStringLiteral("1111")));
        QVERIFY(HomePassword::matches(QStringLiteral("2222")));
    }

    // Without a stored code the default code (given in the README) holds.
    void defaultCodeHoldsUntilOneIsSet() {
        QVERIFY(!AppSettings::contains(HomePassword::settingKey));
        // 5824 opens only while nothing is stored; setting any valid code, even 0000, retires it.
        QVERIFY(HomePassword::matches(QStringLiteral("5824")));
        QVERIFY(!HomePassword::matches(QStringLiteral("0000")));
        QVERIFY(HomePassword::setCode(QStringLiteral("0000")));
        QVERIFY(!HomePassword::matches(QStringLiteral("5824")));
    }

    // A code typed into the settings file by hand is the code, and is hashed at once.
    void typedCodeIsTakenAndHashed() {
        // A plain four-digit value stands as the code; after the first matches call the stored
        // value is a hash, and the second matches shows the hash still accepts it.
        AppSettings::setValue(HomePassword::settingKey, QStringLiteral("2719"));
        QVERIFY(HomePassword::matches(QStringLiteral("2719")));
        QVERIFY(!HomePassword::matches(QStringLiteral("5824")));
        const QString stored = AppSettings::value(HomePassword::settingKey).toString();
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(!stored.contains(QStringLiteral("2719")));
        QVERIFY(HomePassword::matches(QStringLiteral("2719")));
    }

    // A damaged or edited setting locks nobody out: the default code holds (with a warning), and
    // the value itself opens nothing.
    void unreadableSettingFallsBackToTheDefaultCode_data() {
        QTest::addColumn<QString>("stored");
        // Each row must be rejected when read: the wrong length or a space, another scheme tag,
        // base64 that cannot be decoded, a derived key too short, or an iteration count far too
        // high or too low.
        QTest::newRow("five digits") << "58240";
        QTest::newRow("code with a space") << " 5824";
        QTest::newRow("other scheme") << "md5$1000$c2FsdA==$a2V5";
        QTest::newRow("bad base64") << "pbkdf2-sha256$50000$***$***";
        QTest::newRow("short key") << "pbkdf2-sha256$50000$c2FsdA==$a2V5";
        QTest::newRow("huge iteration count")
            << "pbkdf2-sha256$2000000000$XQxvHporR8O44fBKfSbJ4w==$"
               "N63OqX4SPoPrzTH0CrmGCJhNc5O9vSoTuNugvwZWSvk=";
        QTest::newRow("tiny iteration count") << "pbkdf2-sha256$10$XQxvHporR8O44fBKfSbJ4w==$"
                                                 "N63OqX4SPoPrzTH0CrmGCJhNc5O9vSoTuNugvwZWSvk=";
    }
    void unreadableSettingFallsBackToTheDefaultCode() {
        QFETCH(QString, stored);
        AppSettings::setValue(HomePassword::settingKey, stored);
        // The warning is expected once before each matches call, so each read of the bad setting
        // must log it; an expected message that never arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("home code setting cannot be read"));
        QVERIFY(HomePassword::matches(QStringLiteral("5824")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("home code setting cannot be read"));
        // The damaged stored text itself, typed as input, must not match, so a broken setting
        // never becomes a code.
        QVERIFY(!HomePassword::matches(stored));
        // Nothing is written over the damaged value: a researcher may still want to read it.
        QCOMPARE(AppSettings::value(HomePassword::settingKey).toString(), stored);
    }

private:
    std::unique_ptr<TestEnvironment> m_environment;
};

QTEST_GUILESS_MAIN(TestHomePassword)
#include "tst_homepassword.moc"
