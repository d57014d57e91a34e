#pragma once

#include "app/InstanceLock.h"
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

// Takes the lock that keeps a second app off the store ("vantaline.lock" beside the store's
// files) for the app's life: only a live app on the same store holds it.
InstanceLock lockStore();

// Opens the store; when that fails, moves the files aside (`resetPersistentStore`), logs the
// error and what became of the files, and tries once more. A second failure gives the fatal
// message.
Opened makeSharedModelContainer();

// What a reset did with the store's files.
struct Reset {
    // The backup folder made for them; empty when none was made.
    QString backupFolder;
    QStringList moved;
    // Files that exist and could not be moved (all of them when no folder could be made).
    QStringList left;
    // One sentence for the log line.
    QString description() const;
};

// Moves those of the three files that exist into a new folder "default.store-backup-<local time
// yyyyMMdd-HHmmss>" in Application Support (a numbered suffix when that name is taken). No folder
// is made when there is nothing to move. Files that cannot be moved stay where they are.
Reset resetPersistentStore(const QString& backupName);

// The name the next backup folder gets.
QString nextBackupName();

} // namespace storeSetup
