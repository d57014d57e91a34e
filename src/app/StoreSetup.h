#pragma once

#include "store/ModelContainer.h"

#include <QString>
#include <QStringList>
#include <memory>

// Opening the on-device store at launch. A store that cannot be opened is not thrown away: its
// files are moved aside into a backup folder beside them (so a file that was only locked or
// damaged can still be recovered by hand), and the app starts once more with an empty store.
namespace storeSetup {

// The store's three files in Application Support, in this order.
QStringList storeFileNames(); // "default.store", "default.store-shm", "default.store-wal"

struct Opened {
    std::unique_ptr<ModelContainer> container;
    // Set when the app cannot run: "Could not create ModelContainer after store reset: <error>".
    QString fatalMessage;
};

// Opens the store; when that fails, logs the error and the backup folder, moves the files aside
// (`resetPersistentStore`) and tries once more. A second failure gives the fatal message.
Opened makeSharedModelContainer();

// Moves those of the three files that exist into a new folder "default.store-backup-<local time
// yyyyMMdd-HHmmss>" in Application Support (a numbered suffix when that name is taken) and
// returns its name; an empty text when there was nothing to move or the folder cannot be made.
// Files that cannot be moved stay where they are, named in the log.
QString resetPersistentStore(const QString& backupName);

// The name the next backup folder gets.
QString nextBackupName();

} // namespace storeSetup
