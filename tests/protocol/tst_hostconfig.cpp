/*
 * Checks the host and port rules read from the app settings. normalizedKorvixHost trims and
 * validates a typed host, and korvixBaseURL builds the request URL, turning international names
 * into ACE form. The configured* readers fall back, key by key, to built-in defaults when a stored
 * value is missing or refused. Each settings slot builds a fresh TestEnvironment, stores values
 * through store(), and checks results both in memory and again after reopen() reloads them from
 * the file. Data-driven slots pair a _data table with a checking slot through QFETCH.
 */
#include "protocol/KorvixHostConfig.h"

#include "TestEnvironment.h"
#include "platform/AppSettings.h"

#include <QtTest>

namespace {

// Stores `value` under `key`; an invalid variant means nothing is stored.
void store(const QString& key, const QVariant& value) {
    // An invalid QVariant is how a table row says "nothing stored". Removing the key rather than
    // storing the variant keeps contains() false, which storedPort checks against
    // stored.isValid().
    if (value.isValid()) {
        AppSettings::setValue(key, value);
    } else {
        AppSettings::remove(key);
    }
}

// Writes the settings out and opens them again, so values come back as a settings file holds
// them (as text) rather than as they were set in memory.
void reopen(const TestEnvironment& env) {
    // sync comes before useFile so the values just set are on disk when the same file is opened
    // again.
    AppSettings::sync();
    AppSettings::useFile(env.settingsFile());
}

} // namespace

class TestHostConfig : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a raw host, whether it is accepted, and the exact text expected back.
    // Accepted hosts keep their case and any trailing root dot; only white space at the two ends
    // is removed.
    void normalizedHost_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("host");

        QTest::newRow("mDNS name") << "korvix.local" << true << "korvix.local";
        QTest::newRow("IPv4") << "192.168.1.20" << true << "192.168.1.20";
        QTest::newRow("single label") << "korvix" << true << "korvix";
        QTest::newRow("hyphen and underscore") << "korvix-01_a.lan" << true << "korvix-01_a.lan";
        QTest::newRow("trailing root dot") << "korvix.local." << true << "korvix.local.";
        QTest::newRow("punycode") << "xn--krvix-jua.local" << true << "xn--krvix-jua.local";
        QTest::newRow("mixed case kept") << "KorVix.Local" << true << "KorVix.Local";
        QTest::newRow("international name") << "caf\u00e9.local" << true << "caf\u00e9.local";
        QTest::newRow("non-ASCII letter") << "k\u00f6rvix.local" << true << "k\u00f6rvix.local";
        QTest::newRow("international name in capitals")
            << "CAF\u00c9.local" << true << "CAF\u00c9.local";
        QTest::newRow("spaces and line feed trimmed") << "  korvix.local \n"
                                                      << true << "korvix.local";
        QTest::newRow("tabs and CR LF trimmed") << "\tkorvix.local\r\n" << true << "korvix.local";
        QTest::newRow("IPv6 loopback in brackets") << "[::1]" << true << "[::1]";
        QTest::newRow("IPv6 with spaces around") << " [fe80::1:AbCd] " << true << "[fe80::1:AbCd]";
        QTest::newRow("IPv4-mapped IPv6")
            << "[::ffff:192.168.1.20]" << true << "[::ffff:192.168.1.20]";

        QTest::newRow("name with digits") << "korvix2.lan" << true << "korvix2.lan";
        QTest::newRow("digits before a name") << "192.168.5.korvix" << true << "192.168.5.korvix";
        QTest::newRow("highest octets") << "255.255.255.255" << true << "255.255.255.255";
        QTest::newRow("three numbers") << "192.168.5" << false << "";
        QTest::newRow("two numbers") << "10.5" << false << "";
        QTest::newRow("one number") << "3232235781" << false << "";
        QTest::newRow("five numbers") << "1.2.3.4.5" << false << "";
        QTest::newRow("octet above 255") << "192.168.1.256" << false << "";
        QTest::newRow("leading zero (octal)") << "192.168.010.1" << false << "";
        QTest::newRow("hex octet") << "0xc0.168.1.1" << false << "";
        QTest::newRow("hex last label") << "192.168.1.0x14" << false << "";
        QTest::newRow("name then number") << "korvix.5" << false << "";
        QTest::newRow("three numbers with root dot") << "192.168.5." << false << "";
        QTest::newRow("four numbers with root dot") << "10.0.0.5." << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("spaces only") << "    " << false << "";
        QTest::newRow("line breaks only") << "\n\r\n" << false << "";
        // White space counts only at the ends. Inside the host every kind listed here, ASCII or
        // not, makes it fail.
        QTest::newRow("inner space") << "korvix .local" << false << "";
        QTest::newRow("inner tab") << "korvix\t.local" << false << "";
        QTest::newRow("inner line feed") << "korvix\n.local" << false << "";
        QTest::newRow("inner no-break space") << "korvix\u00a0local" << false << "";
        QTest::newRow("inner line separator") << "korvix\u2028local" << false << "";
        // Characters that would begin a path, query, fragment, user info, port or percent escape
        // in a URL are refused, and so are full-width look-alikes of them.
        QTest::newRow("slash") << "korvix.local/admin" << false << "";
        QTest::newRow("leading slash") << "/korvix" << false << "";
        QTest::newRow("backslash") << "korvix\\evil" << false << "";
        QTest::newRow("question mark") << "korvix?x=1" << false << "";
        QTest::newRow("hash") << "korvix#top" << false << "";
        QTest::newRow("at sign") << "user@korvix.local" << false << "";
        QTest::newRow("port in host") << "korvix.local:8080" << false << "";
        QTest::newRow("bare IPv6") << "::1" << false << "";
        QTest::newRow("percent escape") << "korvi%78.local" << false << "";
        QTest::newRow("full-width slash") << "korvix\uff0flocal" << false << "";
        QTest::newRow("full-width letters") << "\uff4b\uff4fr\u1d20ix" << false << "";
        QTest::newRow("control character") << "korvix\x01.local" << false << "";
        QTest::newRow("empty label") << "korvix..local" << false << "";
        QTest::newRow("leading dot") << ".korvix" << false << "";
        QTest::newRow("leading hyphen") << "-korvix.local" << false << "";
        // Brackets are accepted only around a valid IPv6 address with nothing after the closing
        // bracket. Names, IPv4, zone ids and extra text all fail inside them, and IPv6 without
        // brackets fails too.
        QTest::newRow("empty brackets") << "[]" << false << "";
        QTest::newRow("unclosed bracket") << "[::1" << false << "";
        QTest::newRow("name in brackets") << "[korvix.local]" << false << "";
        QTest::newRow("IPv4 in brackets") << "[192.168.1.20]" << false << "";
        QTest::newRow("invalid IPv6") << "[1:2:3:4:5:6:7:8:9]" << false << "";
        QTest::newRow("IPv6 zone id") << "[fe80::1%25eth0]" << false << "";
        QTest::newRow("IPv6 with port inside") << "[::1]:80" << false << "";
        QTest::newRow("bracket inside IPv6") << "[::1]]" << false << "";
    }
    void normalizedHost() {
        QFETCH(QString, raw);
        QFETCH(bool, accepted);
        QFETCH(QString, host);
        // An empty optional means the text was refused; the host column is compared only for
        // accepted rows.
        const std::optional<QString> result = normalizedKorvixHost(raw);
        QCOMPARE(result.has_value(), accepted);
        if (accepted) {
            QCOMPARE(*result, host);
        }
    }

    // What goes on the wire: an international name in its ACE form, every other host as typed.
    void baseURLHost_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("wireHost");
        QTest::newRow("ASCII name") << "korvix.local"
                                    << "korvix.local";
        // Both case forms expect the same lowercase ACE label, so case is folded on the wire even
        // though normalizedHost keeps it in the typed form.
        QTest::newRow("international name") << "caf\u00e9.local"
                                            << "xn--caf-dma.local";
        QTest::newRow("international name in capitals") << "CAF\u00c9.local"
                                                        << "xn--caf-dma.local";
        QTest::newRow("punycode as typed") << "xn--caf-dma.local"
                                           << "xn--caf-dma.local";
    }
    void baseURLHost() {
        QFETCH(QString, raw);
        QFETCH(QString, wireHost);
        // The full-string check pins the scheme to http and the given port, with no path or
        // trailing slash after it.
        const std::optional<QUrl> url = korvixBaseURL(raw, 18080);
        QVERIFY(url);
        QCOMPARE(url->host(QUrl::FullyEncoded), wireHost);
        QCOMPARE(url->toString(QUrl::FullyEncoded), "http://" + wireHost + ":18080");
    }

    void defaultsWhenNothingIsStored() {
        TestEnvironment env;
        QCOMPARE(configuredPrimaryHost(), QStringLiteral("korvix.local"));
        QCOMPARE(configuredFallbackHost(), QStringLiteral("192.168.1.20"));
        // With nothing stored, the list holds the primary default first and the fallback default
        // second.
        QCOMPARE(configuredKorvixHosts(),
                 QStringList({QStringLiteral("korvix.local"), QStringLiteral("192.168.1.20")}));
        QCOMPARE(configuredKorvixPort(), quint16(18080));
        // The built-in defaults must themselves pass the host rule.
        QVERIFY(normalizedKorvixHost(defaultKorvixPrimaryHost));
        QVERIFY(normalizedKorvixHost(defaultKorvixFallbackHost));
        // Reading never writes the defaults into the settings.
        QVERIFY(!AppSettings::contains(korvixConfigKey::primaryHost));
        QVERIFY(!AppSettings::contains(korvixConfigKey::fallbackHost));
        QVERIFY(!AppSettings::contains(korvixConfigKey::port));
    }

    void storedHosts_data() {
        QTest::addColumn<QVariant>("primary");
        QTest::addColumn<QVariant>("fallback");
        QTest::addColumn<QStringList>("hosts");

        // p and f repeat the built-in defaults so rows can name what a missing or refused value
        // turns into.
        const QString p = QStringLiteral("korvix.local");
        const QString f = QStringLiteral("192.168.1.20");
        QTest::newRow("both stored") << QVariant("studio.lan") << QVariant("10.0.0.5")
                                     << QStringList{"studio.lan", "10.0.0.5"};
        QTest::newRow("only primary stored")
            << QVariant("studio.lan") << QVariant() << QStringList{"studio.lan", f};
        QTest::newRow("only fallback stored")
            << QVariant() << QVariant("10.0.0.5") << QStringList{p, "10.0.0.5"};
        QTest::newRow("stored with white space around")
            << QVariant(" studio.lan\n") << QVariant("\t10.0.0.5 ")
            << QStringList{"studio.lan", "10.0.0.5"};
        // A refused value is replaced by the default for its own key, never by the other stored
        // host.
        QTest::newRow("rejected primary falls back to its default")
            << QVariant("studio lan") << QVariant("10.0.0.5") << QStringList{p, "10.0.0.5"};
        QTest::newRow("rejected fallback falls back to its default")
            << QVariant("studio.lan") << QVariant("http://10.0.0.5/")
            << QStringList{"studio.lan", f};
        QTest::newRow("empty texts give defaults")
            << QVariant("") << QVariant("   ") << QStringList{p, f};
        // Duplicates are dropped by comparing the trimmed texts case-sensitively, leaving one
        // entry that both primary and fallback report. Studio.lan and studio.lan stay as two
        // entries.
        QTest::newRow("same text: one entry")
            << QVariant("studio.lan") << QVariant("studio.lan") << QStringList{"studio.lan"};
        QTest::newRow("same after trimming: one entry")
            << QVariant("studio.lan") << QVariant(" studio.lan ") << QStringList{"studio.lan"};
        QTest::newRow("differ only in case: two entries")
            << QVariant("Studio.lan") << QVariant("studio.lan")
            << QStringList{"Studio.lan", "studio.lan"};
        QTest::newRow("primary equals the fallback default")
            << QVariant(f) << QVariant() << QStringList{f};
        // Duplicates are removed only after defaults are applied. "@" is refused and becomes the
        // primary default, which equals the stored fallback, so one entry remains.
        QTest::newRow("rejected primary equal to fallback after default")
            << QVariant("@") << QVariant(p) << QStringList{p};
        QTest::newRow("IPv6 primary")
            << QVariant("[fd00::20]") << QVariant() << QStringList{"[fd00::20]", f};
        // A list-valued setting is not read as host text, so both keys fall back to their
        // defaults.
        QTest::newRow("list gives defaults") << QVariant(QStringList{"a.lan", "b.lan"})
                                             << QVariant(QStringList{"c.lan"}) << QStringList{p, f};
    }
    void storedHosts() {
        QFETCH(QVariant, primary);
        QFETCH(QVariant, fallback);
        QFETCH(QStringList, hosts);
        TestEnvironment env;
        store(korvixConfigKey::primaryHost, primary);
        store(korvixConfigKey::fallbackHost, fallback);
        QCOMPARE(configuredKorvixHosts(), hosts);
        // When the list has one entry, first and last are the same element, so these checks also
        // cover the rows with duplicates removed.
        QCOMPARE(configuredPrimaryHost(), hosts.first());
        QCOMPARE(configuredFallbackHost(), hosts.last());

        // A value is never corrected or removed by reading it.
        QCOMPARE(AppSettings::value(korvixConfigKey::primaryHost), primary);
        QCOMPARE(AppSettings::value(korvixConfigKey::fallbackHost), fallback);

        // After reopening, values come back as file text rather than in-memory variants, and the
        // resulting list must not change.
        reopen(env);
        QCOMPARE(configuredKorvixHosts(), hosts);
    }

    void storedPort_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("port");
        QTest::newRow("nothing stored") << QVariant() << 18080;
        // Only whole numbers from 1 to 65535 are used; anything else gives the 18080 default.
        QTest::newRow("0") << QVariant(0) << 18080;
        QTest::newRow("-1") << QVariant(-1) << 18080;
        QTest::newRow("70000") << QVariant(70000) << 18080;
        QTest::newRow("65536") << QVariant(65536) << 18080;
        QTest::newRow("1") << QVariant(1) << 1;
        QTest::newRow("65535") << QVariant(65535) << 65535;
        QTest::newRow("8080") << QVariant(8080) << 8080;
        QTest::newRow("64-bit") << QVariant(qint64(9090)) << 9090;
        // 4294967296 + 8080 would become 8080 if cut to 32 bits, so the range check must see the
        // full 64-bit value.
        QTest::newRow("would truncate to 8080") << QVariant(qint64(4294967296LL + 8080)) << 18080;
        // Text counts only as bare decimal digits. Surrounding spaces, a plus sign, a fraction,
        // trailing letters, an empty string or a value beyond 64 bits all give the default.
        QTest::newRow("text 8080") << QVariant("8080") << 8080;
        QTest::newRow("text with spaces") << QVariant(" 8080 ") << 18080;
        QTest::newRow("text with trailing junk") << QVariant("8080abc") << 18080;
        QTest::newRow("text with plus sign") << QVariant("+8080") << 18080;
        QTest::newRow("text fraction") << QVariant("80.5") << 18080;
        QTest::newRow("text minus only") << QVariant("-") << 18080;
        QTest::newRow("empty text") << QVariant("") << 18080;
        QTest::newRow("text beyond 64 bits") << QVariant("99999999999999999999") << 18080;
        // true is refused rather than read as port 1.
        QTest::newRow("Boolean") << QVariant(true) << 18080;
    }
    void storedPort() {
        QFETCH(QVariant, stored);
        QFETCH(int, port);
        TestEnvironment env;
        store(korvixConfigKey::port, stored);
        QCOMPARE(configuredKorvixPort(), quint16(port));
        reopen(env);
        QCOMPARE(configuredKorvixPort(), quint16(port));
        // Reading never writes the default back, so the key is present exactly when the row stored
        // something.
        QCOMPARE(AppSettings::contains(korvixConfigKey::port), stored.isValid());
    }

    void portRule_data() {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("port");
        QTest::newRow("min") << qint64(1) << 1;
        QTest::newRow("max") << qint64(65535) << 65535;
        QTest::newRow("zero") << qint64(0) << 18080;
        QTest::newRow("above") << qint64(65536) << 18080;
        // 65537 would become 1 if narrowed to 16 bits, so the check must run on the qint64 before
        // any narrowing.
        QTest::newRow("would wrap to 1") << qint64(65537) << 18080;
        // The lower end of qint64 checks that the bound holds at the far negative extreme too.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << 18080;
    }
    void portRule() {
        QFETCH(qint64, stored);
        QFETCH(int, port);
        QCOMPARE(korvixPort(stored), quint16(port));
    }

    // A change made in the settings card is seen at the next read.
    void readsAfreshEveryTime() {
        // Nothing is cached. Each setValue or remove shows up at the next configured* call, and a
        // refused host text gives the default straight away.
        TestEnvironment env;
        QCOMPARE(configuredPrimaryHost(), defaultKorvixPrimaryHost);
        AppSettings::setValue(korvixConfigKey::primaryHost, QStringLiteral("studio.lan"));
        AppSettings::setValue(korvixConfigKey::port, 9000);
        QCOMPARE(configuredPrimaryHost(), QStringLiteral("studio.lan"));
        QCOMPARE(configuredKorvixPort(), quint16(9000));
        AppSettings::setValue(korvixConfigKey::primaryHost, QStringLiteral("bad/host"));
        AppSettings::remove(korvixConfigKey::port);
        QCOMPARE(configuredPrimaryHost(), defaultKorvixPrimaryHost);
        QCOMPARE(configuredKorvixPort(), defaultKorvixPort);
    }

    // The set must match exactly. Comparing addresses shows that every call returns a reference to
    // one shared set rather than building a new one.
    void requiredFeatures() {
        const QSet<QString> expected{
            "multi_occupancy_phases",
            "live_device_filtering",
            "recording_firmware_dispatch",
            "participant_questionnaire_progress",
            "control_participants_authoritative",
        };
        QCOMPARE(requiredKorvixFeatures(), expected);
        QCOMPARE(&requiredKorvixFeatures(), &requiredKorvixFeatures());
    }
};

// Runs the slots with a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestHostConfig)
#include "tst_hostconfig.moc"
