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
namespace {} // namespace

QStringList storeFileNames() {
    return {QStringLiteral("default.store"), QStringLiteral("default.store-shm"),
            QStringLiteral("default.store-wal")};
}

QString nextBackupName() {
    const QString stamp = QDateTime::fromMSecsSinceEpoch(Clock::shared()->nowMs())
                              .toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QStringLiteral("default.store-backup-") + stamp;
    const QDir folder(AppPaths::applicationSupport());
    QString name = base;
    for (int n = 2; folder.exists(name); ++n) {
        name = base + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

QString resetPersistentStore(const QString& backupName) {
    const QString support = AppPaths::applicationSupport();
    if (support.isEmpty()) {
        return {};
    }
    QDir folder(support);
    QStringList present;
    for (const QString& name : storeFileNames()) {
        if (QFileInfo::exists(folder.filePath(name))) {
            present.append(name);
        }
    }
    if (present.isEmpty() || !folder.mkdir(backupName)) {
        return {};
    }
    for (const QString& name : present) {
        const QString target = folder.filePath(backupName + QLatin1Char('/') + name);
        if (!QFile::rename(folder.filePath(name), target)) {
            qCCritical(lcApp).noquote()
                << QStringLiteral("Could not move %1 into %2").arg(name, backupName);
        }
    }
    return backupName;
}

Opened makeSharedModelContainer() {
    ModelContainer::Opened first = ModelContainer::open();
    if (first.container) {
        return {std::move(first.container), {}};
    }

    const QString backupName = nextBackupName();
    qCCritical(lcApp).noquote() << QStringLiteral(
                                       "ModelContainer init failed: %1. The on-device store "
                                       "is being reset; its files are moved to %2.")
                                       .arg(first.error, backupName);
    resetPersistentStore(backupName);

    ModelContainer::Opened second = ModelContainer::open();
    if (second.container) {
        return {std::move(second.container), {}};
    }
    return {nullptr,
            QStringLiteral("Could not create ModelContainer after store reset: ") + second.error};
}

} // namespace storeSetup
