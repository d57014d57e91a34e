#pragma once

#include "store/ModelContext.h"

#include <QObject>
#include <QString>
#include <memory>

// The on-device store: one SQLite file (WAL journal, so "-wal" and "-shm" companions beside it,
// foreign keys on, readable by the owner only) holding the tables of `Participant`, `Answers` and
// `Answer`, with the schema version recorded. The container owns the connection and the one
// context through which the app reads and writes records. Main thread only.
class ModelContainer final : public QObject {
    Q_OBJECT
public:
    struct Opened {
        std::unique_ptr<ModelContainer> container; // null when the store could not be opened
        QString error;
    };

    // "default.store" in the app's Application Support folder.
    static QString defaultStorePath();
    static QString schemaVersion();

    // Opens the store file, creating it (and its folder and tables) when missing. A file that
    // is no store of this schema version, or cannot be read, gives an error.
    static Opened open(const QString& path = defaultStorePath());

    ~ModelContainer() override;

    ModelContext* mainContext() const { return m_context.get(); }
    QString path() const { return m_path; }

private:
    ModelContainer(const QString& path, const QString& connectionName);
    QString openDatabase();

    QString m_path;
    QString m_connectionName;
    std::unique_ptr<ModelContext> m_context;
};
