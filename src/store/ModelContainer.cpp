/*
 * Opens the on-device SQLite store and makes it ready for the rest of the app. `open` builds a
 * container under a connection name no other container in the process has, then calls
 * `openDatabase`. That method creates the folder and file, limits access to the owner, and opens
 * the connection. It then requires the WAL journal, switches on foreign keys and full sync, and
 * runs a quick integrity check. In one transaction it checks or records the schema version,
 * creates tables, adds later columns and verifies every table's column list. Only after the commit
 * is the `ModelContext` created; the destructor tears down in the reverse order.
 */
#include "store/ModelContainer.h"

#include "platform/AppPaths.h"
#include "store/StoreSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace {

// Read and write for the owner and nothing for anyone else, with no execute bits, since these are
// plain data files.
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

// QSqlDatabase keys connections by name, and adding one under a name already in use replaces the
// earlier one, so every container gets its own name. The first call yields suffix 1, the next 2,
// and so on; the counter is atomic, so the names differ even across threads.
QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("vantaline.store.%1").arg(++counter);
}

QString sqlFailure(const QString& what, const QSqlError& error) {
    return QStringLiteral("%1: %2").arg(what, error.text());
}

// Runs one statement; returns its error text, empty on success.
QString run(QSqlDatabase& db, const QString& sql, QString* firstValue = nullptr) {
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        return sqlFailure(QStringLiteral("Could not open the store (%1)").arg(sql.left(40)),
                          query.lastError());
    }
    if (firstValue != nullptr) {
        *firstValue = query.next() ? query.value(0).toString() : QString();
    }
    return {};
}

// The columns `table` has in the file, in their order.
QStringList columnsOf(QSqlDatabase& db, const QString& table) {
    QSqlQuery info(db);
    QStringList columns;
    if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        while (info.next()) {
            columns.append(info.value(1).toString());
        }
    }
    return columns;
}

// A file written before a column was added gets it, with the default its rows read as.
QString addMissingColumns(QSqlDatabase& db) {
    for (const storeSchema::AddedColumn& added : storeSchema::addedColumns()) {
        if (columnsOf(db, added.table).contains(added.column)) {
            continue;
        }
        if (QString error = run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                        .arg(added.table, added.column, added.definition));
            !error.isEmpty()) {
            return error;
        }
    }
    return {};
}

// The file and its companions are readable by the owner only. SQLite gives the companions it
// creates the mode of the main file; ones left from earlier runs are set here too.
QString restrictToOwner(const QString& path) {
    // A missing file is created empty here, so its mode can be set before SQLite opens it and
    // makes its companions. NewOnly makes the open fail if the file has appeared in the meantime.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return QStringLiteral("Could not create the store file: %1").arg(file.errorString());
        }
        file.close();
    }
    for (const QString& name : {path, path + "-wal", path + "-shm"}) {
        if (QFileInfo::exists(name) && !QFile::setPermissions(name, ownerOnly)) {
            return QStringLiteral("Could not restrict access to %1")
                .arg(QFileInfo(name).fileName());
        }
    }
    return {};
}

} // namespace

QString ModelContainer::defaultStorePath() {
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("default.store"));
}

QString ModelContainer::schemaVersion() {
    return QString::fromLatin1(storeSchema::version);
}

ModelContainer::ModelContainer(const QString& path, const QString& connectionName)
    : m_path(path), m_connectionName(connectionName) {}

// The context goes first because its cached QSqlQuery objects still use the connection. The inner
// block ends the local QSqlDatabase handle before `removeDatabase`; Qt warns when a connection is
// removed while a handle to it is alive. `database(name, false)` only looks the connection up and
// never opens it.
ModelContainer::~ModelContainer() {
    // Records and prepared statements first; then the connection, once nothing uses it.
    m_context.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// On failure the container is destroyed on return, and its destructor removes the connection that
// `openDatabase` may already have registered under its name.
ModelContainer::Opened ModelContainer::open(const QString& path) {
    std::unique_ptr<ModelContainer> container(new ModelContainer(path, nextConnectionName()));
    if (QString error = container->openDatabase(); !error.isEmpty()) {
        return {nullptr, error};
    }
    return {std::move(container), {}};
}

// Every failure returns its message at once; an empty return means the store is open and
// `m_context` is set.
QString ModelContainer::openDatabase() {
    if (m_path.isEmpty()) {
        return QStringLiteral("No folder for the store file");
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("Could not create the folder of the store file");
    }
    if (QString error = restrictToOwner(m_path); !error.isEmpty()) {
        return error;
    }

    // The name is registered even when the driver is missing, which is why the destructor checks
    // `contains` before removing it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!db.isValid()) {
        return QStringLiteral("The SQLite driver is not available");
    }
    db.setDatabaseName(m_path);
    if (!db.open()) {
        return sqlFailure(QStringLiteral("Could not open the store"), db.lastError());
    }

    QString journalMode;
    if (QString error = run(db, QStringLiteral("PRAGMA journal_mode = WAL"), &journalMode);
        !error.isEmpty()) {
        return error;
    }
    if (journalMode.toLower() != u"wal") {
        return QStringLiteral("Could not open the store: the WAL journal is not available");
    }
    // FULL: a save that returned is on disk, also if the tablet loses power right after.
    for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL"}) {
        if (QString error = run(db, QString::fromLatin1(pragma)); !error.isEmpty()) {
            return error;
        }
    }

    // Damaged pages would otherwise open fine and then fail every read: such a store is one that
    // cannot be opened.
    QString integrity;
    // `quick_check` yields the single row "ok" when it finds nothing wrong, and rows describing
    // problems otherwise. Only the first row is read, and it is cut to 200 characters for the
    // message.
    if (QString error = run(db, QStringLiteral("PRAGMA quick_check"), &integrity);
        !error.isEmpty()) {
        return error;
    }
    if (integrity != u"ok") {
        return QStringLiteral("The store is damaged (%1)").arg(integrity.left(200));
    }

    // The schema is set up (or brought up to date) in one transaction: a store interrupted while
    // it is created is either complete or empty.
    if (!db.transaction()) {
        return sqlFailure(QStringLiteral("Could not open the store"), db.lastError());
    }
    // Every failure after `transaction()` must go through this, so that nothing half-done stays in
    // the file.
    const auto fail = [&db](const QString& error) {
        db.rollback();
        return error;
    };
    QString metadataTable;
    // Whether the metadata table exists tells an existing store from a new, empty file; an empty
    // result means new.
    if (QString error = run(db,
                            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND name = '%1'")
                                .arg(storeSchema::metadataTable),
                            &metadataTable);
        !error.isEmpty()) {
        return fail(error);
    }
    // An existing store must record exactly this version. A missing `schemaVersion` row reads as
    // an empty version and is refused as well.
    if (!metadataTable.isEmpty()) {
        QString version;
        if (QString error = run(db,
                                QStringLiteral("SELECT value FROM %1 WHERE key = 'schemaVersion'")
                                    .arg(storeSchema::metadataTable),
                                &version);
            !error.isEmpty()) {
            return fail(error);
        }
        if (version != schemaVersion()) {
            return fail(QStringLiteral("The store has schema version \"%1\"; this app reads %2")
                            .arg(version, schemaVersion()));
        }
    }
    // These statements run for new and existing stores alike.
    for (const QString& sql : storeSchema::createStatements()) {
        if (QString error = run(db, sql); !error.isEmpty()) {
            return fail(error);
        }
    }
    // The version is recorded only when the store is new, inside the same transaction as its
    // tables.
    if (metadataTable.isEmpty()) {
        if (QString error = run(db, QStringLiteral("INSERT INTO %1 (key, value) VALUES "
                                                   "('schemaVersion', '%2')")
                                        .arg(storeSchema::metadataTable, schemaVersion()));
            !error.isEmpty()) {
            return fail(error);
        }
    }
    if (QString error = addMissingColumns(db); !error.isEmpty()) {
        return fail(error);
    }
    // The last gate: each table's column names must equal the expected list exactly and in order,
    // after any missing columns were added.
    for (const QString& table : {storeSchema::metadataTable, storeSchema::participantTable,
                                 storeSchema::answersTable, storeSchema::answerTable}) {
        if (columnsOf(db, table) != storeSchema::expectedColumns(table)) {
            return fail(QStringLiteral("The store's table %1 does not have the expected columns")
                            .arg(table));
        }
    }
    if (!db.commit()) {
        return fail(sqlFailure(QStringLiteral("Could not open the store"), db.lastError()));
    }

    // The context is created only once the schema has been committed, so it never sees a
    // half-built store.
    m_context.reset(new ModelContext(m_connectionName));
    return {};
}
