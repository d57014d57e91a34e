#pragma once

#include "store/ModelTracker.h"
#include "store/PersistentModel.h"
#include "store/StoreSchema.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <optional>

class Answer;
class Answers;
class Participant;
class QSqlDatabase;

// The outcome of a save: empty on success, else the reason it failed.
struct SaveResult {
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The working set of records over one store file. It holds exactly one object per stored row
// (so "the same record" is the same pointer), owns every record inserted into it or read from
// the file, tracks what changed, and writes all of it in one transaction on `save()`.
//
// Relationships cascade as the records declare: deleting a participant deletes the answer sets
// still linked to it, and deleting a set deletes its answers; a set unlinked before the delete
// stays. Deleted records stay valid objects (marked `isDeleted()`) until the context goes away.
// Main thread only.
class ModelContext final : public QObject, public ModelTracker {
    Q_OBJECT
public:
    // Made by `ModelContainer` once it has opened the connection named `connectionName`.
    explicit ModelContext(const QString& connectionName, QObject* parent = nullptr);
    ~ModelContext() override;

    // Takes the record (and the detached records it owns) into the context; it is written by
    // the next save. A record of another context is refused with a warning.
    void insert(PersistentModel* model) override;
    // Deletes the record and, by the cascade rules, what it owns; the next save removes them
    // from the file.
    void remove(PersistentModel* model);
    // Writes every insertion, change and deletion in one transaction. On failure nothing of it
    // reaches the file, the changes stay pending in the context, and the error says why (an id
    // that another record of the same kind already has is refused here).
    SaveResult save();
    // Goes up with every insertion, deletion and change of a record, saved or not: equal
    // revisions mean nothing in the context changed in between.
    quint64 revision() const { return m_revision; }
    // True when a save would write something.
    bool hasChanges() const;

    // Every record of a kind that is not deleted: the stored ones in the order they were first
    // saved, then the ones inserted since the last save, in insertion order.
    template <typename Model>
    QList<Model*> fetchAll();
    // Whether the file holds an answer set whose export file is still to be written: a look at
    // the file alone, which reads no record (the start asks it, to read nothing when none is).
    bool hasStoredPendingAnswerExport();

    // What the records of this context report to it (see `ModelTracker`); `PersistentModel`
    // calls these.
    ModelContext* context() override { return this; }
    void noteEdit() override { ++m_revision; }
    void noteChanged(PersistentModel* model) override;

private:
    using Entity = storeSchema::Entity;

    QSqlDatabase database() const;
    QSqlQuery& statement(const QString& sql);

    static Entity entityOf(const PersistentModel* model);
    QHash<qint64, PersistentModel*>& rows(Entity entity);
    bool isLive(const PersistentModel* model) const;

    QList<PersistentModel*> fetchEntity(Entity entity);
    bool loadRows(Entity entity, const QString& error);
    // Takes a record just read from the row `rowId` of the file into the context.
    void takeFromFile(PersistentModel* model, qint64 rowId);
    Answers* answersForRow(qint64 row);
    // The answers of the set at row `setRow`, read from the file when not yet in memory.
    QList<Answer*> answersOfSet(qint64 setRow);

    QString checkRelationships() const;
    QString writeChanges(QHash<PersistentModel*, qint64>& newRows);
    QString releaseChangedIds(Entity entity);
    static std::optional<QUuid> uniqueIdOf(const PersistentModel* model);
    // The row of a record, also of one given a row by the save under way.
    static qint64 rowOf(const PersistentModel* model,
                        const QHash<PersistentModel*, qint64>& newRows);
    QString bindAndRun(QSqlQuery& query, const PersistentModel* model,
                       const QHash<PersistentModel*, qint64>& newRows,
                       qint64* insertedRow = nullptr);

    QString m_connectionName;
    QHash<QString, QSqlQuery> m_statements;
    QHash<qint64, PersistentModel*> m_participantRows;
    QHash<qint64, PersistentModel*> m_answersRows;
    QHash<qint64, PersistentModel*> m_answerRows;
    QList<PersistentModel*> m_inserted; // in insertion order
    QList<PersistentModel*> m_changed;  // saved records written since the last save
    quint64 m_revision = 0;
    QList<PersistentModel*> m_deleted; // saved records deleted since the last save
};

template <>
QList<Participant*> ModelContext::fetchAll<Participant>();
template <>
QList<Answers*> ModelContext::fetchAll<Answers>();
template <>
QList<Answer*> ModelContext::fetchAll<Answer>();
