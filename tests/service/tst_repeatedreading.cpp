// Reading that remembers the last document: bytes that repeat the last ones byte for byte give
// back what they read as (record or error) without a second read; any other bytes are read.

#include "service/RepeatedReading.h"

#include <QtTest>
#include <memory>

namespace {

// A reading that counts its reads: the record is the text, or an error for "bad".
struct CountingReading {
    std::shared_ptr<int> reads = std::make_shared<int>(0);
    RepeatedReading<std::optional<QByteArray>> reading{[reads = reads](QByteArrayView bytes) {
        ++*reads;
        return bytes == "bad" ? std::nullopt : std::optional<QByteArray>(bytes.toByteArray());
    }};
};

} // namespace

class TestRepeatedReading : public QObject {
    Q_OBJECT
private slots:
    void readsOnlyWhatDoesNotRepeatTheLastBytes_data() {
        QTest::addColumn<QList<QByteArray>>("documents");
        QTest::addColumn<int>("reads");
        QTest::newRow("the same bytes twice") << QList<QByteArray>{"{\"a\":1}", "{\"a\":1}"} << 1;
        QTest::newRow("other bytes") << QList<QByteArray>{"{\"a\":1}", "{\"a\":2}"} << 2;
        QTest::newRow("a repeat of an older document, not the last")
            << QList<QByteArray>{"{\"a\":1}", "{\"a\":2}", "{\"a\":1}"} << 3;
        QTest::newRow("a longer document that starts alike")
            << QList<QByteArray>{"{\"a\":1}", "{\"a\":1} "} << 2;
        QTest::newRow("an unreadable document repeated") << QList<QByteArray>{"bad", "bad"} << 1;
    }

    void readsOnlyWhatDoesNotRepeatTheLastBytes() {
        QFETCH(QList<QByteArray>, documents);
        QFETCH(int, reads);
        CountingReading counting;
        for (const QByteArray& document : documents) {
            const std::optional<QByteArray> record = counting.reading(document);
            // Every document reads as itself, read or remembered.
            QCOMPARE(record,
                     document == "bad" ? std::nullopt : std::optional<QByteArray>(document));
        }
        QCOMPARE(*counting.reads, reads);
    }
};

QTEST_GUILESS_MAIN(TestRepeatedReading)
#include "tst_repeatedreading.moc"
