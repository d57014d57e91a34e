/*
 * Opens the on-device store at launch. When the first open fails, the existing store files are
 * moved into a new backup folder, and the open is tried once more. The backup name comes from the
 * app's clock and gets a numbered suffix when that folder already exists in Application Support.
 * `resetPersistentStore` records which files moved and which stayed, and `Reset::description`
 * turns that record into the log sentence. `lockStore` creates the support folder first, because
 * the lock file lives inside it.
 */
#include "app/StoreSetup.h"

#include "app/AppLogging.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace storeSetup {
QStringList storeFileNames() {
    return {QStringLiteral("default.store"), QStringLiteral("default.store-shm"),
            QStringLiteral("default.store-wal")};
}

// The stamp is read from `Clock::shared()`, so any clock installed there sets the folder name.
QString nextBackupName() {
    const QString stamp = QDateTime::fromMSecsSinceEpoch(Clock::shared()->nowMs())
                              .toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QStringLiteral("default.store-backup-") + stamp;
    const QDir folder(AppPaths::applicationSupport());
    QString name = base;
    // Numbering starts at 2. If "<base>" and "<base>-2" both exist, the loop returns "<base>-3".
    for (int n = 2; folder.exists(name); ++n) {
        name = base + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

Reset resetPersistentStore(const QString& backupName) {
    Reset reset;
    const QString support = AppPaths::applicationSupport();
    // With no support path there is nothing to look in. The empty Reset makes `description` say
    // there were no store files.
    if (support.isEmpty()) {
        return reset;
    }
    QDir folder(support);
    QStringList present;
    for (const QString& name : storeFileNames()) {
        if (QFileInfo::exists(folder.filePath(name))) {
            present.append(name);
        }
    }
    // No backup folder is made when none of the three files exists.
    if (present.isEmpty()) {
        return reset;
    }
    // If the folder cannot be made, every present file is reported as left. `backupFolder` stays
    // empty, and `description` reads that as "the backup folder could not be made".
    if (!folder.mkdir(backupName)) {
        reset.left = present;
        return reset;
    }
    reset.backupFolder = backupName;
    for (const QString& name : present) {
        // Each file is renamed on its own. A failed rename leaves that file in place, lists it
        // under `left`, and the loop goes on with the next file.
        const QString target = folder.filePath(backupName + QLatin1Char('/') + name);
        (QFile::rename(folder.filePath(name), target) ? reset.moved : reset.left).append(name);
    }
    return reset;
}

QString Reset::description() const {
    const QString separator = QStringLiteral(", ");
    // The checks run in a fixed order: nothing found, then no folder, then everything moved, then
    // a mix.
    if (moved.isEmpty() && left.isEmpty()) {
        return QStringLiteral("there were no store files to move");
    }
    if (backupFolder.isEmpty()) {
        return QStringLiteral("its files (%1) could not be moved aside: the backup folder could "
                              "not be made")
            .arg(left.join(separator));
    }
    if (left.isEmpty()) {
        return QStringLiteral("its files are moved to %1").arg(backupFolder);
    }
    return QStringLiteral("%1 moved to %2; %3 could not be moved")
        .arg(moved.isEmpty() ? QStringLiteral("nothing") : moved.join(separator), backupFolder,
             left.join(separator));
}

InstanceLock lockStore() {
    const QString support = AppPaths::applicationSupport();
    // The folder is created before the lock is taken, because the lock file lives inside it.
    if (support.isEmpty() || !QDir().mkpath(support)) {
        return InstanceLock::failure(QStringLiteral("the application data folder cannot be made"));
    }
    return InstanceLock::acquire(QDir(support).filePath(QStringLiteral("vantaline.lock")));
}

Opened makeSharedModelContainer() {
    ModelContainer::Opened first = ModelContainer::open();
    if (first.container) {
        return {std::move(first.container), {}};
    }

    // The store is reset only after the first open failed.
    const Reset reset = resetPersistentStore(nextBackupName());
    qCCritical(lcApp).noquote()
        << QStringLiteral("ModelContainer init failed: %1. The on-device store is being reset; "
                          "%2.")
               .arg(Log::bounded(first.error), reset.description());

    // There is no third attempt. A second failure returns a null container with the fatal message.
    ModelContainer::Opened second = ModelContainer::open();
    if (second.container) {
        return {std::move(second.container), {}};
    }
    return {nullptr,
            QStringLiteral("Could not create ModelContainer after store reset: ") + second.error};
}

} // namespace storeSetup
