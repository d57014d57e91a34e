// The connection state as the badge shows it.
#include "participants/ConnectionStateValue.h"

#include <QtTest>

// Lets ConnectionState serve as a QtTest data column.
Q_DECLARE_METATYPE(ConnectionState)

class TestConnectionStateValue : public QObject {
    Q_OBJECT

private slots:
    // The error text is appended after "Error: " exactly as given, with no trimming or escaping,
    // so an empty error gives "Error: ".
    void badgeTexts_data() {
        QTest::addColumn<ConnectionState>("state");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using Kind = ConnectionStateValue::Kind;
        QTest::newRow("disconnected")
            << ConnectionState::disconnected() << int(Kind::Disconnected) << "Disconnected";
        // A single U+2026 ellipsis character, not three dots.
        QTest::newRow("connecting, one ellipsis character")
            << ConnectionState::connecting() << int(Kind::Connecting)
            << QString::fromUtf8("Connecting\u2026");
        QTest::newRow("connected")
            << ConnectionState::connected() << int(Kind::Connected) << "Korvix connected";
        QTest::newRow("error") << ConnectionState::error("health check failed on every host")
                               << int(Kind::Error) << "Error: health check failed on every host";
        QTest::newRow("error without text")
            << ConnectionState::error("") << int(Kind::Error) << "Error: ";
        QTest::newRow("error text unchanged") << ConnectionState::error("  <b>bad</b>\n")
                                              << int(Kind::Error) << "Error:   <b>bad</b>\n";
    }
    void badgeTexts() {
        QFETCH(ConnectionState, state);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const ConnectionStateValue value(state);
        // The column holds an int, so the Kind enum is compared through its integer value.
        QCOMPARE(int(value.kind()), kind);
        QCOMPARE(value.text(), text);
        // errorText() passes the state's own error text through unchanged, in every row.
        QCOMPARE(value.errorText(), state.errorText());
    }
};

QTEST_GUILESS_MAIN(TestConnectionStateValue)
#include "tst_connectionstatevalue.moc"
