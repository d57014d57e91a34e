// The delays between reconnect attempts: doubling to the fifth attempt, held at the ceiling,
// jittered by a quarter from the random source, never under the floor.

#include "ServiceHarness.h"
#include "service/ReconnectBackoff.h"

#include <QtTest>

Q_DECLARE_METATYPE(ReconnectBackoff::Curve)

class TestReconnectBackoff : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a curve, the fixed fraction the random source returns, and the delays
    // expected on successive calls. Fraction 0 picks the bottom of the jitter range, 1 the top,
    // and 0.5 the middle, which is no jitter.
    void delaysFollowTheAttempts_data() {
        QTest::addColumn<ReconnectBackoff::Curve>("curve");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QList<double>>("delays");
        // At the bottom of the range 2 loses a quarter to 1.5 and 16 loses 4 to 12, but the first
        // delay, 1 less 0.25, comes back as 1.0, so 1.0 is the host curve's floor.
        QTest::newRow("host, lowest jitter")
            << ReconnectBackoff::hostCurve << 0.0 << QList<double>{1.0, 1.5, 3.0, 6.0, 12.0, 12.0};
        QTest::newRow("host, highest jitter") << ReconnectBackoff::hostCurve << 1.0
                                              << QList<double>{1.25, 2.5, 5.0, 10.0, 20.0, 20.0};
        QTest::newRow("host, no jitter")
            << ReconnectBackoff::hostCurve << 0.5 << QList<double>{1.0, 2.0, 4.0, 8.0, 16.0, 16.0};
        QTest::newRow("recording stream, no jitter")
            << ReconnectBackoff::recordingStreamCurve << 0.5
            << QList<double>{0.4, 0.8, 1.6, 3.2, 5.0, 5.0};
        // Jitter applies after the ceiling: 6.4 is held to 5.0, and the lowest jitter leaves 3.75.
        // In the floor row, 0.1 and 0.2 jitter down to 0.075 and 0.15, and both are lifted to 0.2.
        // 0.4 then gives 0.3, and 1.6 held at the ceiling of 1.0 gives 0.75.
        QTest::newRow("recording stream, lowest jitter")
            << ReconnectBackoff::recordingStreamCurve << 0.0
            << QList<double>{0.3, 0.6, 1.2, 2.4, 3.75, 3.75};
        // A curve whose floor is above its jittered start.
        QTest::newRow("floor") << ReconnectBackoff::Curve{0.1, 1.0, 0.2} << 0.0
                               << QList<double>{0.2, 0.2, 0.3, 0.6, 0.75};
    }
    void delaysFollowTheAttempts() {
        QFETCH(ReconnectBackoff::Curve, curve);
        QFETCH(double, fraction);
        QFETCH(QList<double>, delays);
        FixedRandom random;
        random.fraction = fraction;
        ReconnectBackoff backoff(curve);
        for (qsizetype i = 0; i < delays.size(); ++i) {
            // Each call returns a delay and also counts one attempt, so after the call with index
            // i the count is i + 1.
            QCOMPARE(backoff.nextDelaySeconds(random), delays[i]);
            QCOMPARE(backoff.attempts(), i + 1);
        }
    }

    // The source records the range each call asks for: plus or minus a quarter of that attempt's
    // base. For the host curve the base runs 1, 2, 4, 8, 16, and the sixth call stays at 16.
    void theJitterIsAQuarterOfTheBase() {
        FixedRandom random;
        ReconnectBackoff backoff(ReconnectBackoff::hostCurve);
        for (int attempt = 0; attempt < 6; ++attempt) {
            backoff.nextDelaySeconds(random);
        }
        const QList<std::pair<double, double>> expected{{-0.25, 0.25}, {-0.5, 0.5}, {-1.0, 1.0},
                                                        {-2.0, 2.0},   {-4.0, 4.0}, {-4.0, 4.0}};
        QCOMPARE(random.ranges, expected);
    }

    void aResetStartsAgainFromTheFirstDelay() {
        FixedRandom random;
        ReconnectBackoff backoff(ReconnectBackoff::recordingStreamCurve);
        backoff.nextDelaySeconds(random);
        backoff.nextDelaySeconds(random);
        backoff.reset();
        QCOMPARE(backoff.attempts(), 0);
        // FixedRandom's default fraction must give zero jitter, since 0.4 is this curve's
        // unjittered first delay.
        QCOMPARE(backoff.nextDelaySeconds(random), 0.4);
    }

    // Seconds become whole milliseconds. 0.0004 s is 0.4 ms and comes out as zero, so the part
    // below a millisecond is not kept.
    void aDelayIsSleptInWholeMilliseconds() {
        QCOMPARE(ReconnectBackoff::asDuration(1.25), std::chrono::milliseconds(1250));
        QCOMPARE(ReconnectBackoff::asDuration(0.3), std::chrono::milliseconds(300));
        QCOMPARE(ReconnectBackoff::asDuration(0.0004), std::chrono::milliseconds(0));
    }
};

QTEST_GUILESS_MAIN(TestReconnectBackoff)
#include "tst_reconnectbackoff.moc"
