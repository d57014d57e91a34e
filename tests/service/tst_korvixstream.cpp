// One WebSocket stream against the fake Korvix peer: frames from the first moment, the close
// with a code or without, the one report of a broken stream, and the ping.

#include "FakeKorvixPeer.h"
#include "ManualClock.h"
#include "StartedTask.h"
#include "TestEnvironment.h"
#include "protocol/JsonReading.h"
#include "service/KorvixStream.h"

#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Every test opens and addresses its stream at this one path on the fake peer.
const QString path = QStringLiteral("/v1/stream");

} // namespace

// These registrations let optional values serve as data-table columns and QFETCH targets.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestKorvixStream : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh environment, a listening peer and a new stream.
    void init() {
        env = std::make_unique<TestEnvironment>();
        peer = std::make_unique<FakeKorvixPeer>();
        QVERIFY(peer->listen());
        stream = new KorvixStream;
    }
    void cleanup() {
        // When the stream has already deleted itself, the QPointer is null and this delete does
        // nothing.
        delete stream.data();
        peer.reset();
        env.reset();
    }

    void framesSentRightAfterTheOpeningArePassedOn() {
        // The peer sends at the moment it sees the connection, and both frames must still be
        // passed on.
        connect(peer.get(), &FakeKorvixPeer::streamConnected, this, [this](const QString& p) {
            peer->sendText(p, QStringLiteral("first"));
            peer->sendBinary(p, QByteArray("second"));
        });
        QSignalSpy texts(stream.data(), &KorvixStream::textReceived);
        QSignalSpy binaries(stream.data(), &KorvixStream::binaryReceived);
        open();
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts[0][0].toString(), QStringLiteral("first"));
        QTRY_COMPARE(binaries.size(), 1);
        QCOMPARE(binaries[0][0].toByteArray(), QByteArray("second"));
    }

    // The socket reads and decodes on a thread of its own, and looks at each message there;
    // what it read reaches this thread by queued signal, marked as the look found it, in the
    // order it came, and the thread ends with the stream.
    void framesAreReadOffTheEventLoop() {
        auto checkedOn = std::make_shared<QList<QThread*>>();
        // checkedOn is written on the reading thread and read on this one, so the mutex guards it.
        auto lock = std::make_shared<QMutex>();
        KorvixStream::MessageCheck check;
        check.text = [checkedOn, lock](QStringView text) {
            const QMutexLocker locked(lock.get());
            checkedOn->append(QThread::currentThread());
            // Only texts that start with 'x' are marked, so the large text is marked and "after"
            // is not, giving {true, false}.
            return text.startsWith(u'x');
        };
        // A check can only be given at construction, so the stream made by init is replaced.
        delete stream.data();
        stream = new KorvixStream(nullptr, check);
        QThread* reading = stream->readingThread();
        QVERIFY(reading && reading != QThread::currentThread());
        QVERIFY(reading->isRunning());
        const QString large(2 * 1024 * 1024, QLatin1Char('x'));
        connect(peer.get(), &FakeKorvixPeer::streamConnected, this,
                [this, large](const QString& p) {
                    peer->sendText(p, large);
                    peer->sendText(p, QStringLiteral("after"));
                });
        QList<QString> texts;
        QList<bool> marks;
        QList<QThread*> threads;
        connect(stream.data(), &KorvixStream::textReceived, this,
                [&](const QString& text, bool marked) {
                    texts.append(text);
                    marks.append(marked);
                    threads.append(QThread::currentThread());
                });
        open();
        QTRY_COMPARE(texts.size(), 2);
        QCOMPARE(texts, (QList<QString>{large, QStringLiteral("after")}));
        QCOMPARE(marks, (QList<bool>{true, false}));
        // The slots run on the test's thread, though the checks ran on the reading thread.
        QCOMPARE(threads, (QList<QThread*>{QThread::currentThread(), QThread::currentThread()}));
        {
            const QMutexLocker locked(lock.get());
            QCOMPARE(*checkedOn, (QList<QThread*>{reading, reading}));
        }

        const QPointer<QThread> ended(reading);
        QSignalSpy finished(reading, &QThread::finished);
        delete stream.data();
        // Deleting the stream ends its reading thread before delete returns: finished has fired
        // once and the thread object is already gone.
        QCOMPARE(finished.size(), 1);
        QVERIFY(ended.isNull());
    }

    // A sender splits a long text message into frames wherever the byte count falls, inside a
    // character too: only the whole message has to be valid UTF-8, and it is taken whole.
    void aTextMessageWhoseFramesSplitCharactersIsTakenWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("frameSize");
        // 3000 one-byte letters come first, then 2000 four-byte characters; with 1001-byte frames
        // the third boundary, at byte 3003, falls three bytes into the first of them.
        QTest::newRow("emoji, odd frames")
            << QString(3000, u'a') + QString(QStringLiteral("\U0001F98A")).repeated(2000)
            << quint64(1001);
        QTest::newRow("a name across every frame")
            << QStringLiteral("Elif Yılmaz, ").repeated(500) << quint64(7);
    }
    void aTextMessageWhoseFramesSplitCharactersIsTakenWhole() {
        QFETCH(QString, text);
        QFETCH(quint64, frameSize);
        QSignalSpy texts(stream.data(), &KorvixStream::textReceived);
        QSignalSpy failed(stream.data(), &KorvixStream::failed);
        open();
        QTRY_COMPARE(peer->streamCount(path), 1);
        // The frame size is set once the stream is up, so the split applies only to the messages
        // sent after it.
        peer->setOutgoingFrameSize(path, frameSize);
        peer->sendText(path, text);
        // "after" shows the stream kept going after the split message.
        peer->sendText(path, QStringLiteral("after"));
        QTRY_COMPARE(texts.size(), 2);
        QCOMPARE(texts[0][0].toString(), text);
        QCOMPARE(texts[1][0].toString(), QStringLiteral("after"));
        QCOMPARE(failed.size(), 0);
    }

    void closesWithItsCodeOrAtOnce_data() {
        QTest::addColumn<std::optional<int>>("code");
        QTest::newRow("going away") << std::optional<int>(1001);
        QTest::newRow("normal") << std::optional<int>(1000);
        QTest::newRow("without a code") << std::optional<int>();
    }
    void closesWithItsCodeOrAtOnce() {
        QFETCH(std::optional<int>, code);
        QSignalSpy failed(stream.data(), &KorvixStream::failed);
        // The close is issued on a stream that is fully open on this side.
        openConnected();
        stream->close(code);
        QTRY_COMPARE(peer->streamClosures().size(), 1);
        // Without a code the peer records none at all, not a default value.
        QCOMPARE(peer->streamClosures().first().appCloseCode, code);
        // Gone once closed; closing from this side is no failure.
        QTRY_VERIFY(stream.isNull());
        QCOMPARE(failed.size(), 0);
    }

    void nothingIsPassedOnAfterTheClose() {
        QSignalSpy texts(stream.data(), &KorvixStream::textReceived);
        QSignalSpy failed(stream.data(), &KorvixStream::failed);
        open();
        QTRY_COMPARE(peer->streamCount(path), 1);
        stream->close(1000);
        // "late" is sent only after this side's close; waiting 50 ms shows nothing is emitted for
        // it and that the close counts as no failure.
        peer->sendText(path, QStringLiteral("late"));
        QTest::qWait(50);
        QCOMPARE(texts.size(), 0);
        QCOMPARE(failed.size(), 0);
    }

    void aBrokenStreamIsReportedOnce_data() {
        QTest::addColumn<bool>("closedByKorvix");
        QTest::addColumn<QString>("description"); // empty: the socket's own text
        QTest::newRow("dropped") << false << QString();
        QTest::newRow("closed by Korvix") << true << "the connection was closed (code 4000)";
    }
    void aBrokenStreamIsReportedOnce() {
        QFETCH(bool, closedByKorvix);
        QFETCH(QString, description);
        QSignalSpy failed(stream.data(), &KorvixStream::failed);
        open();
        QTRY_COMPARE(peer->streamCount(path), 1);
        if (closedByKorvix) {
            // With code 4000 the report names the code, but not the reason "bye".
            peer->closeStreams(path, 4000, QStringLiteral("bye"));
        } else {
            // An abort drops the connection without a close frame, so the report is the socket's
            // own error text, checked only to be non-empty.
            peer->abortStreams(path);
        }
        QTRY_COMPARE(failed.size(), 1);
        // Waiting 50 ms more gives a second report time to arrive; none must come.
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
        const QString reported = failed[0][0].toString();
        if (description.isEmpty()) {
            QVERIFY(!reported.isEmpty());
        } else {
            QCOMPARE(reported, description);
        }
    }

    // A frame, or a message in several frames, larger than a document may be is refused as it
    // comes: the stream closes with "message too big" and reports its end, and nothing of it
    // is passed on.
    void aMessageLargerThanADocumentEndsTheStream_data() {
        QTest::addColumn<bool>("oneFrame");
        QTest::newRow("one frame") << true;
        QTest::newRow("many frames") << false;
    }
    void aMessageLargerThanADocumentEndsTheStream() {
        QFETCH(bool, oneFrame);
        QSignalSpy binaries(stream.data(), &KorvixStream::binaryReceived);
        QSignalSpy failed(stream.data(), &KorvixStream::failed);
        open();
        QTRY_COMPARE(peer->streamCount(path), 1);
        if (oneFrame) {
            // In the one-frame row the whole message fits a single frame; otherwise the peer's own
            // frame size splits it into many.
            peer->setOutgoingFrameSize(path, quint64(maxJsonBytes) + 1);
        }
        peer->sendBinary(path, QByteArray(maxJsonBytes + 1, ' '));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30'000);
        // 1009 is the WebSocket close code for a message too big; it is both reported here and
        // sent to the peer.
        QCOMPARE(failed[0][0].toString(), QStringLiteral("the connection was closed (code 1009)"));
        QTRY_COMPARE(peer->streamClosures().size(), 1);
        QCOMPARE(peer->streamClosures().first().appCloseCode, std::optional<int>(1009));
        // No part of the oversized message is passed on.
        QCOMPARE(binaries.size(), 0);
    }

    void aPingEndsWithItsPongOrItsFailure_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<std::optional<QString>>("failure");
        QTest::newRow("pong") << "pong" << std::optional<QString>();
        QTest::newRow("no pong") << "silent" << std::optional<QString>("no pong within 10000 ms");
        QTest::newRow("closed under it")
            << "closed" << std::optional<QString>("the connection was closed");
    }
    void aPingEndsWithItsPongOrItsFailure() {
        QFETCH(QString, situation);
        QFETCH(std::optional<QString>, failure);
        ManualClock clock;
        // The peer answers pings only in the "pong" row.
        peer->setAnswersPings(situation == "pong");
        open();
        QTRY_COMPARE(peer->streamCount(path), 1);
        // The ping's deadline runs on the manual clock, so only the test decides when 10 s have
        // passed.
        auto ping = startTask(stream->ping(&clock, 10s));
        QTRY_COMPARE(peer->pingsReceived(path), 1);
        if (situation == "silent") {
            // At 9999 ms the ping still waits; the next 1 ms reaches the 10 s and ends it with the
            // message naming 10000 ms.
            clock.advance(9999ms);
            QTest::qWait(20);
            QVERIFY(!ping->done);
            clock.advance(1ms);
        } else if (situation == "closed") {
            // Closing under a pending ping ends it with "the connection was closed".
            stream->close(1000);
        }
        QTRY_VERIFY(ping->done);
        QCOMPARE(ping->value, failure);
        clock.advance(10s); // the deadline of an answered ping finds nothing to do
    }

private:
    // Opens the stream and waits until it is connected on this side too: a frame has come.
    void openConnected() {
        connect(peer.get(), &FakeKorvixPeer::streamConnected, this,
                [this](const QString& p) { peer->sendText(p, QStringLiteral("hello")); });
        QSignalSpy texts(stream.data(), &KorvixStream::textReceived);
        open();
        // If the text arrives before wait() starts, wait() returns false while the spy already
        // holds it, so either outcome counts.
        QVERIFY(texts.wait() || !texts.isEmpty());
    }
    void open() {
        QUrl url = peer->url(path);
        // The peer hands out an http URL, and the stream is opened on the same address with the ws
        // scheme.
        url.setScheme(QStringLiteral("ws"));
        stream->open(url);
    }

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeKorvixPeer> peer;
    // The QPointer turns null once a closed stream deletes itself, which closesWithItsCodeOrAtOnce
    // checks.
    QPointer<KorvixStream> stream;
};

QTEST_GUILESS_MAIN(TestKorvixStream)
#include "tst_korvixstream.moc"
