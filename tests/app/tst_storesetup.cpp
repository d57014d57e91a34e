#include "ManualClock.h"
#include "TestEnvironment.h"
#include "app/StoreSetup.h"
#include "platform/AppPaths.h"
#include "store/ModelContext.h"
#include "store/Participant.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Collects the app's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QByteArray(context.category).startsWith("com.zub.korvix.vantaline")) {
            lines().append(message);
        }
    }
    QtMessageHandler m_previous = nullptr;
};

QString supportPath(const QString& name) {
    return QDir(AppPaths::applicationSupport()).filePath(name);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList backupFolders() {
    return QDir(AppPaths::applicationSupport())
        .entryList({QStringLiteral("default.store-backup-*")}, QDir::Dirs);
}

} // namespace

class TestStoreSetup : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_environment = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<ManualClock>(
            QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53)).toMSecsSinceEpoch());
        Clock::setShared(m_clock.get());
    }
    void cleanup() {
        Clock::setShared(nullptr);
        m_clock.reset();
        m_environment.reset();
    }

    // A healthy store opens as it is: its participants are there, nothing is logged or moved.
    void healthyStoreOpensUntouched() {
        {
            auto opened = storeSetup::makeSharedModelContainer();
            QVERIFY(opened.container);
            auto* context = opened.container->mainContext();
            context->insert(
                new Participant(QUuid::createUuid(), "Ada", Participant::blue(), std::nullopt));
            QVERIFY(context->save().ok());
        }
        LogCapture log;
        auto opened = storeSetup::makeSharedModelContainer();
        QVERIFY(opened.container);
        QVERIFY(opened.fatalMessage.isEmpty());
        QCOMPARE(opened.container->mainContext()->fetchAll<Participant>().size(), 1);
        QVERIFY(log.lines().isEmpty());
        QVERIFY(backupFolders().isEmpty());
    }

    // A damaged store is moved aside, not deleted; the app goes on with an empty store.
    void damagedStoreIsMovedAside_data() {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("all three files") << storeSetup::storeFileNames();
        QTest::newRow("store file only") << QStringList{"default.store"};
    }
    void damagedStoreIsMovedAside() {
        QFETCH(QStringList, files);
        for (const QString& name : files) {
            writeFile(supportPath(name), "not a database: " + name.toUtf8());
        }

        LogCapture log;
        auto opened = storeSetup::makeSharedModelContainer();
        QVERIFY(opened.container);
        QVERIFY(opened.fatalMessage.isEmpty());
        QVERIFY(opened.container->mainContext()->fetchAll<Participant>().isEmpty());

        const QString backup = QStringLiteral("default.store-backup-20250314-092653");
        QCOMPARE(backupFolders(), QStringList{backup});
        // The store file is kept byte for byte. (SQLite itself empties a journal and an index
        // that are not its own on the failed open; those hold nothing to recover.)
        QCOMPARE(readFile(supportPath(backup + "/default.store")), "not a database: default.store");
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("ModelContainer init failed: "));
        QVERIFY(log.lines().first().contains(backup));
        // The new store works.
        auto* context = opened.container->mainContext();
        context->insert(
            new Participant(QUuid::createUuid(), "Ada", Participant::blue(), std::nullopt));
        QVERIFY(context->save().ok());
    }

    // A real store whose header got damaged: the backup keeps every byte, so its participants
    // can still be recovered by hand.
    void damagedRealStoreKeepsItsData() {
        {
            auto opened = storeSetup::makeSharedModelContainer();
            QVERIFY(opened.container);
            auto* context = opened.container->mainContext();
            context->insert(new Participant(QUuid::createUuid(), "Participant kept in the backup",
                                            Participant::blue(), std::nullopt));
            QVERIFY(context->save().ok());
        }
        QByteArray bytes = readFile(supportPath("default.store"));
        QVERIFY(bytes.startsWith("SQLite format 3"));
        QVERIFY(bytes.contains("Participant kept in the backup"));
        bytes.replace(0, 6, "SQLITE");
        writeFile(supportPath("default.store"), bytes);

        auto opened = storeSetup::makeSharedModelContainer();
        QVERIFY(opened.container);
        QVERIFY(opened.container->mainContext()->fetchAll<Participant>().isEmpty());
        const QStringList backups = backupFolders();
        QCOMPARE(backups.size(), 1);
        QCOMPARE(readFile(supportPath(backups.first() + "/default.store")), bytes);
    }

    // Two failures in the same second keep both backups.
    void backupNamesNeverCollide() {
        const QString base = QStringLiteral("default.store-backup-20250314-092653");
        QVERIFY(QDir().mkpath(supportPath(base)));
        QCOMPARE(storeSetup::nextBackupName(), base + "-2");
        QVERIFY(QDir().mkpath(supportPath(base + "-2")));
        QCOMPARE(storeSetup::nextBackupName(), base + "-3");
    }

    void resetWithNothingToMove() {
        const storeSetup::Reset reset =
            storeSetup::resetPersistentStore(storeSetup::nextBackupName());
        QVERIFY(reset.backupFolder.isEmpty());
        QVERIFY(reset.moved.isEmpty() && reset.left.isEmpty());
        QCOMPARE(reset.description(), QStringLiteral("there were no store files to move"));
        QVERIFY(backupFolders().isEmpty());
    }

    // The log line says what became of the files, never a folder that was not made.
    void resetDescriptionTellsWhatHappened_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("moved");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("description");
        QTest::newRow("all moved")
            << "b" << QStringList{"default.store"} << QStringList{} << "its files are moved to b";
        QTest::newRow("no folder")
            << "" << QStringList{} << QStringList{"default.store", "default.store-wal"}
            << "its files (default.store, default.store-wal) could not be "
               "moved aside: the backup folder could not be made";
        QTest::newRow("some left")
            << "b" << QStringList{"default.store"} << QStringList{"default.store-wal"}
            << "default.store moved to b; default.store-wal could not be "
               "moved";
    }
    void resetDescriptionTellsWhatHappened() {
        QFETCH(QString, folder);
        QFETCH(QStringList, moved);
        QFETCH(QStringList, left);
        QFETCH(QString, description);
        QCOMPARE((storeSetup::Reset{folder, moved, left}.description()), description);
    }

    // When the backup folder cannot be made, the files stay and the reset does not claim
    // otherwise.
    void backupFolderThatCannotBeMade() {
        writeFile(supportPath("default.store"), "not a database");
        // A file where the backup folder would go keeps the folder from being made.
        writeFile(supportPath("taken"), "in the way");
        const storeSetup::Reset reset = storeSetup::resetPersistentStore(QStringLiteral("taken"));
        QVERIFY(reset.backupFolder.isEmpty());
        QCOMPARE(reset.left, QStringList{"default.store"});
        QVERIFY(reset.description().contains("could not be moved aside"));
        QCOMPARE(readFile(supportPath("default.store")), "not a database");
        QCOMPARE(readFile(supportPath("taken")), "in the way");
    }

    // A store whose data pages are damaged opens as a damaged store: it is moved aside whole and
    // the app starts with an empty one, rather than reading nothing and failing every read.
    void damagedDataPagesAreAnOpenFailure() {
        {
            auto opened = storeSetup::makeSharedModelContainer();
            QVERIFY(opened.container);
            auto* context = opened.container->mainContext();
            for (int i = 0; i < 200; ++i) {
                context->insert(new Participant(QUuid::createUuid(),
                                                QStringLiteral("Participant %1 ").arg(i) +
                                                    QString(200, QLatin1Char('x')),
                                                Participant::blue(), std::nullopt));
            }
            QVERIFY(context->save().ok());
        }
        QByteArray bytes = readFile(supportPath("default.store"));
        QVERIFY(bytes.size() > 8 * 4096);
        // Garbage over the middle of the file: the header and the schema page stay intact.
        const qsizetype middle = (bytes.size() / 2 / 4096) * 4096;
        for (qsizetype i = middle; i < middle + 4096; ++i) {
            bytes[i] = char(0xA5 ^ (i & 0xff));
        }
        writeFile(supportPath("default.store"), bytes);

        {
            const ModelContainer::Opened damaged = ModelContainer::open();
            QVERIFY(!damaged.container);
            QVERIFY2(damaged.error.startsWith("The store is damaged"), qPrintable(damaged.error));
        }
        LogCapture log;
        auto opened = storeSetup::makeSharedModelContainer();
        QVERIFY(opened.container);
        QVERIFY(opened.container->mainContext()->fetchAll<Participant>().isEmpty());
        const QStringList backups = backupFolders();
        QCOMPARE(backups.size(), 1);
        QCOMPARE(readFile(supportPath(backups.first() + "/default.store")), bytes);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().contains("The store is damaged"));
    }

    // When the store cannot be had even after the reset, the app gets the fatal message.
    void secondFailureStops() {
        // Application Support is a file, so no store can be made inside it.
        const QString support = AppPaths::applicationSupport();
        writeFile(support, "in the way");

        LogCapture log;
        auto opened = storeSetup::makeSharedModelContainer();
        QVERIFY(!opened.container);
        QVERIFY2(
            opened.fatalMessage.startsWith("Could not create ModelContainer after store reset: "),
            qPrintable(opened.fatalMessage));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("ModelContainer init failed: "));
        QVERIFY(log.lines().first().contains("there were no store files to move"));
        QCOMPARE(readFile(support), "in the way");
    }

private:
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<ManualClock> m_clock;
};

QTEST_GUILESS_MAIN(TestStoreSetup)
#include "tst_storesetup.moc"
