// Reading documents off the event loop: the jobs run on worker threads, their records come back
// in the order the jobs were handed in, and a reader that goes away ends every wait.

#include "service/DocumentReader.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <memory>

namespace {

struct Reading {
    bool done = false;
    std::optional<int> record;
};

QCoro::Task<> keep(QCoro::Task<std::optional<int>> task, std::shared_ptr<Reading> reading,
                   std::shared_ptr<QList<int>> order) {
    reading->record = co_await std::move(task);
    reading->done = true;
    if (reading->record) {
        order->append(*reading->record);
    }
}

} // namespace

class TestDocumentReader : public QObject {
    Q_OBJECT
private slots:
    void recordsComeBackInTheOrderTheJobsWereHandedIn() {
        DocumentReader reader;
        auto order = std::make_shared<QList<int>>();
        QList<std::shared_ptr<Reading>> readings;
        QThread* const mainThread = QThread::currentThread();
        auto offTheLoop = std::make_shared<QAtomicInt>(0);
        for (int job = 1; job <= 3; ++job) {
            auto reading = std::make_shared<Reading>();
            readings.append(reading);
            // The first job takes longest; it still comes back first.
            std::function<int()> read = [job, mainThread, offTheLoop] {
                if (QThread::currentThread() != mainThread) {
                    offTheLoop->ref();
                }
                QThread::msleep(job == 1 ? 30 : 0);
                return job;
            };
            keep(reader.read<int>(std::move(read)), reading, order);
        }
        QVERIFY(!readings.first()->done); // nothing comes back inside the call
        QTRY_VERIFY(readings.last()->done);
        QCOMPARE(*order, (QList<int>{1, 2, 3}));
        QCOMPARE(offTheLoop->loadRelaxed(), 3);
    }

    // A job read aside starts at once, while an ordered job before it is still under way, yet
    // its record comes back after that job's.
    void aJobReadAsideRunsAtOnceAndComesBackInItsTurn() {
        DocumentReader reader;
        auto order = std::make_shared<QList<int>>();
        auto mayFinish = std::make_shared<QSemaphore>();
        auto asideRan = std::make_shared<QSemaphore>();
        QList<std::shared_ptr<Reading>> readings{
            std::make_shared<Reading>(), std::make_shared<Reading>(), std::make_shared<Reading>()};
        keep(reader.read<int>([mayFinish] {
            mayFinish->acquire();
            return 1;
        }),
             readings[0], order);
        keep(reader.readAside<int>([asideRan] {
            asideRan->release();
            return 2;
        }),
             readings[1], order);
        keep(reader.read<int>([] { return 3; }), readings[2], order);
        QVERIFY(asideRan->tryAcquire(1, 5000)); // ran while the first job is held
        QTest::qWait(20);
        QVERIFY(!readings[1]->done);
        mayFinish->release();
        QTRY_VERIFY(readings[2]->done);
        QCOMPARE(*order, (QList<int>{1, 2, 3}));
    }

    void aReaderThatGoesAwayEndsEveryWaitWithNothing() {
        auto reader = std::make_unique<DocumentReader>();
        auto order = std::make_shared<QList<int>>();
        auto started = std::make_shared<QSemaphore>();
        auto readings = QList<std::shared_ptr<Reading>>{std::make_shared<Reading>(),
                                                        std::make_shared<Reading>()};
        std::function<int()> slow = [started] {
            started->release();
            QThread::msleep(20);
            return 1;
        };
        std::function<int()> queued = [] {
            return 2;
        };
        keep(reader->read<int>(std::move(slow)), readings[0], order);
        keep(reader->read<int>(std::move(queued)), readings[1], order);
        started->acquire(); // the first job is under way, the second waits its turn
        reader.reset();
        for (const auto& reading : readings) {
            QVERIFY(reading->done);
            QCOMPARE(reading->record, std::nullopt);
        }
        QTest::qWait(20);
        QVERIFY(order->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDocumentReader)
#include "tst_documentreader.moc"
