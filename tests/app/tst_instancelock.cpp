// The lock that keeps a second app off the store: only a live holder keeps it; whatever a dead
// one left in the file does not.
#include "app/InstanceLock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A process that holds an exclusive flock on `path` until it is killed: the shell opens the file,
// locks it with util-linux's flock(1) and becomes `sleep`, which keeps the locked descriptor.
bool startHolder(QProcess& holder, const QString& path) {
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 9>>\"$0\" && flock --exclusive --nonblock 9 && echo holding "
                                 "&& exec sleep 600"),
                  path});
    return holder.waitForStarted() && holder.waitForReadyRead(30000) &&
           holder.readLine().trimmed() == "holding";
}

} // namespace

class TestInstanceLock : public QObject {
    Q_OBJECT

private slots:
    // Files a killed app, a power cut or another host may leave behind: none keeps the app out.
    void takesOverWhatADeadAppLeft_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("permissions");
        const int ownerReadWrite = S_IRUSR | S_IWUSR;
        QTest::newRow("empty, made just before a power cut") << QByteArray() << ownerReadWrite;
        QTest::newRow("another host's app")
            << QByteArray("4242\nvantaline\nother-tablet\n") << ownerReadWrite;
        QTest::newRow("this host, a process long gone")
            << (QByteArray::number(qint64(::getpid()) + 100000) + "\nvantaline\n" +
                QSysInfo::machineHostName().toUtf8() + "\n")
            << ownerReadWrite;
        QTest::newRow("bytes that are no text")
            << QByteArray("\xff\x00\xfe\x01garbage", 11) << ownerReadWrite;
        QTest::newRow("no permissions at all") << QByteArray("1\n") << 0;
    }
    void takesOverWhatADeadAppLeft() {
        QFETCH(QByteArray, contents);
        QFETCH(int, permissions);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vantaline.lock"));
        {
            QFile leftover(path);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write(contents);
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(permissions)), 0);

        const InstanceLock lock = InstanceLock::acquire(path);
        QVERIFY2(lock.isHeld(), qPrintable(lock.error()));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readLine().trimmed(), QByteArray::number(qint64(::getpid())));
    }

    // While one holder lives, a second is refused, not failed; once it lets go, the next takes it.
    void onlyALiveHolderKeepsItOut() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vantaline.lock"));
        {
            const InstanceLock first = InstanceLock::acquire(path);
            QVERIFY2(first.isHeld(), qPrintable(first.error()));
            const InstanceLock second = InstanceLock::acquire(path);
            QCOMPARE(second.state(), InstanceLock::State::heldByAnother);
            QVERIFY(QFile::exists(path));
        }
        const InstanceLock third = InstanceLock::acquire(path);
        QVERIFY2(third.isHeld(), qPrintable(third.error()));
    }

    // Another process's lock keeps the app out while it lives and is gone with it when it is
    // killed, leaving its file behind.
    void aKilledHolderLetsGo() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vantaline.lock"));
        QProcess holder;
        QVERIFY2(startHolder(holder, path), holder.readAllStandardError().constData());
        QCOMPARE(InstanceLock::acquire(path).state(), InstanceLock::State::heldByAnother);

        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(QFile::exists(path));
        const InstanceLock lock = InstanceLock::acquire(path);
        QVERIFY2(lock.isHeld(), qPrintable(lock.error()));
    }

    // A program the app starts does not inherit the lock: it ends with the app, not with the
    // last child (a mail app may stay open long after).
    void aStartedProgramDoesNotKeepTheLock() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vantaline.lock"));
        QProcess child;
        {
            const InstanceLock lock = InstanceLock::acquire(path);
            QVERIFY2(lock.isHeld(), qPrintable(lock.error()));
            child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            QVERIFY(child.waitForStarted());
        }
        const InstanceLock next = InstanceLock::acquire(path);
        QVERIFY2(next.isHeld(), qPrintable(next.error()));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
    }

    // A lock file that cannot be made is a failure with its reason, not "already running".
    void aFolderThatCannotHoldItFails() {
        QTemporaryDir folder;
        const InstanceLock lock =
            InstanceLock::acquire(folder.filePath(QStringLiteral("missing/vantaline.lock")));
        QCOMPARE(lock.state(), InstanceLock::State::failed);
        QVERIFY2(lock.error().contains(QStringLiteral("missing/vantaline.lock")),
                 qPrintable(lock.error()));
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
