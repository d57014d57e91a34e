// Crash safety of the store: a child process saves in a loop and is killed with SIGKILL at random
// moments; after every kill the store must open, pass SQLite's integrity check and hold every
// save the child reported as done.
#include "StoreTesting.h"
#include "TestEnvironment.h"
#include "store/Answer.h"
#include "store/Answers.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

namespace {

constexpr const char* childFlag = "--store-child";
const QString sentinelName = QStringLiteral("sentinel");

QString savedName(qint64 sequence) {
    return QStringLiteral("s%1").arg(sequence);
}

// Save n inserts participant s<n> with an answer set of two answers and a picture, deletes
// s<n-2> when n is a multiple of 3 (its set and answers go with it), and records n in the
// sentinel's queue position. "saved <n>" is reported once the save returned. Reports go to a
// file written without buffering: what reached it before the kill survives the kill, which is
// not sure for a pipe the parent reads.
int runChild(const QString& path, const QString& reportPath) {
    QFile report(reportPath);
    if (!report.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        return 2;
    }
    const auto tell = [&report](const QByteArray& line) {
        report.write(line + '\n');
    };
    auto opened = ModelContainer::open(path);
    if (!opened.container) {
        tell("error " + opened.error.toUtf8());
        return 2;
    }
    ModelContext& context = *opened.container->mainContext();
    QHash<QString, Participant*> byName;
    for (Participant* p : context.fetchAll<Participant>()) {
        byName.insert(p->name(), p);
    }
    Participant* sentinel = byName.value(sentinelName);
    if (sentinel == nullptr) {
        sentinel = addParticipant(context, sentinelName);
    }
    tell("ready");

    QElapsedTimer running;
    running.start();
    QRandomGenerator random{quint32(QCoreApplication::applicationPid())};
    // Bounded, so that a child whose parent died does not run on.
    while (running.elapsed() < 20000) {
        const qint64 sequence = sentinel->queuePosition().value_or(0) + 1;
        Participant* p = addParticipant(context, savedName(sequence));
        p->setPictureData(QByteArray(int(random.bounded(1024, 65536)), char(sequence)));
        p->setQuestionnaire1(new Answers(
            QUuid::createUuid(),
            {new Answer("a", "First", std::nullopt, std::nullopt, std::nullopt, "1"),
             new Answer("b", "Second", QStringList{"x", "y"}, std::nullopt, std::nullopt, "y")}));
        byName.insert(p->name(), p);
        if (sequence % 3 == 0) {
            context.remove(byName.take(savedName(sequence - 2)));
        }
        sentinel->setQueuePosition(sequence);
        const SaveResult saved = context.save();
        if (!saved.ok()) {
            tell("error " + saved.error.toUtf8());
            return 3;
        }
        tell("saved " + QByteArray::number(sequence));
    }
    return 0;
}

// Raw SQLite checks through a connection of their own.
QString sqliteCheck(const QString& path, const QString& sql) {
    const QString name = QStringLiteral("crash.check");
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                QStringList rows;
                while (query.next()) {
                    rows.append(query.value(0).toString());
                }
                result = rows.join(u',');
            } else {
                result = QStringLiteral("query failed");
            }
        } else {
            result = QStringLiteral("open failed");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

class TestStoreCrash : public QObject {
    Q_OBJECT
private slots:
    void survivesBeingKilledWhileSaving() {
        TestEnvironment env;
        const QString path = env.root() + "/crash.store";
        QRandomGenerator random(20260611); // fixed, so a failing round can be replayed
        qint64 lastReported = 0;
        qint64 stored = 0; // the last save found in the file
        int killedWhileSaving = 0;
        constexpr int rounds = 60;
        for (int round = 0; round < rounds; ++round) {
            const QString reportPath = env.root() + QStringLiteral("/report-%1.txt").arg(round);
            const auto readReport = [&reportPath] {
                QFile file(reportPath);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            };
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {childFlag, path, reportPath});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            // Every fifth round is killed early, possibly while the store is being opened.
            const bool early = round % 5 == 0;
            if (!early) {
                QDeadlineTimer ready(10000);
                while (!readReport().contains("ready\n") && !ready.hasExpired() &&
                       child.state() == QProcess::Running) {
                    QThread::msleep(5);
                }
                QVERIFY2(readReport().contains("ready\n"), readReport().constData());
                // A loaded machine can be slow to save: two saves of this child first, so that
                // the kill lands among saves however busy the machine is.
                QDeadlineTimer saving(10000);
                while (readReport().count("saved ") < 2 && !saving.hasExpired() &&
                       child.state() == QProcess::Running) {
                    QThread::msleep(5);
                }
            }
            QThread::msleep(random.bounded(early ? 40 : 120));
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            const QByteArray output = readReport();
            QVERIFY2(!output.contains("error"), output.constData());

            // Only whole lines count: the kill may cut the last one.
            qint64 reported = lastReported;
            for (const QByteArray& line : output.split('\n')) {
                if (line.startsWith("saved ") && output.contains(line + '\n')) {
                    reported = std::max(reported, line.mid(6).toLongLong());
                }
            }
            if (reported > lastReported) {
                ++killedWhileSaving;
            }
            lastReported = reported;
            QCOMPARE(sqliteCheck(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
            QCOMPARE(sqliteCheck(path, "PRAGMA foreign_key_check"), QString());
            // Each child goes on from what the file holds, and the kill may have caught one
            // save after it was written but before it was reported.
            const qint64 floor = std::max(stored, lastReported);
            stored = verifyContents(path, floor);
            if (QTest::currentTestFailed()) {
                qInfo("round %d failed after %lld reported saves; the child wrote: %s", round,
                      lastReported, output.right(200).constData());
                return;
            }
        }
        // The kills must have landed among the saves, not only before them.
        QVERIFY2(killedWhileSaving >= rounds / 4, qPrintable(QString::number(killedWhileSaving)));
        QVERIFY(lastReported > rounds);
    }

private:
    // Every save up to `floor` is there, perhaps one more, and nothing else; returns the last
    // save found (0 on failure).
    qint64 verifyContents(const QString& path, qint64 floor) {
        auto container = openStoreOrFail(path);
        if (!container) {
            return 0;
        }
        ModelContext& context = *container->mainContext();
        const QList<Participant*> participants = context.fetchAll<Participant>();
        Participant* sentinel = findByName(participants, sentinelName);
        if (sentinel == nullptr) {
            // Killed before its first save: nothing may have been written.
            if (floor != 0 || !participants.isEmpty()) {
                QTest::qFail("saves are missing", __FILE__, __LINE__);
            }
            return 0;
        }
        const qint64 stored = sentinel->queuePosition().value_or(0);
        if (stored != floor && stored != floor + 1) {
            QTest::qFail(
                qPrintable(QStringLiteral("the file holds save %1, expected %2 or one more")
                               .arg(stored)
                               .arg(floor)),
                __FILE__, __LINE__);
            return 0;
        }
        qint64 expected = 1;
        for (qint64 k = 1; k <= stored; ++k) {
            const bool deleted = k % 3 == 1 && k + 2 <= stored;
            Participant* p = findByName(participants, savedName(k));
            const bool whole = deleted ? p == nullptr
                                       : p != nullptr && p->questionnaire1() &&
                                             p->questionnaire1()->answers().size() == 2 &&
                                             p->pictureData() && p->pictureData()->at(0) == char(k);
            if (!whole) {
                QTest::qFail(qPrintable(savedName(k) + " is not as saved"), __FILE__, __LINE__);
                return 0;
            }
            expected += p != nullptr ? 1 : 0;
        }
        const bool counts = participants.size() == expected &&
                            context.fetchAll<Answers>().size() == expected - 1 &&
                            context.fetchAll<Answer>().size() == 2 * (expected - 1);
        if (!counts) {
            QTest::qFail("the file holds records no save wrote", __FILE__, __LINE__);
            return 0;
        }
        return stored;
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], childFlag) == 0) {
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    TestStoreCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storecrash.moc"
