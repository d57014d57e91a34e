/*
 * Binds in-memory `Participant`, `Answers` and `Answer` records to rows of the store and writes
 * their edits back. `fetchAll`/`fetchEntity` reuse objects already held in the per-entity row maps
 * and materialise only rows not seen before. A participant pulls in its answer sets, and a set
 * pulls in its answers. Edits are tracked in three lists: inserted, changed and deleted. `save`
 * checks relationships and writes everything in one transaction in a fixed order of entities; only
 * after the commit does it give out row ids and update the maps. Prepared statements are cached by
 * their SQL text and finished after each use, so they can run again.
 */
#include "store/ModelContext.h"

#include "store/Answer.h"
#include "store/Answers.h"
#include "store/Participant.h"
#include "store/StoreLogging.h"
#include "store/StoreSchema.h"
#include "store/UuidText.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <nlohmann/json.hpp>

namespace {

using storeSchema::Entity;
using storeSchema::tableOf;
using storeSchema::valueColumnsOf;

// For value columns a, b and c of table t this gives "INSERT INTO t (a, b, c) VALUES (?, ?, ?)".
// `pk` is not a value column, so SQLite assigns it.
QString makeInsertSql(Entity entity) {
    const QStringList columns = valueColumnsOf(entity);
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(tableOf(entity), columns.join(u", "), marks.join(u", "));
}

// The value columns take placeholders 0 to n-1 in their order, and `pk` takes the last one, at
// index n; `writeChanges` binds it there.
QString makeUpdateSql(Entity entity) {
    QStringList assignments;
    for (const QString& column : valueColumnsOf(entity)) {
        assignments.append(column + QStringLiteral(" = ?"));
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?")
        .arg(tableOf(entity), assignments.join(u", "));
}

// Built once per process. Indexing by `std::size_t(entity)` needs participant, answers and answer
// to have the values 0, 1 and 2 in that order, matching the order of this array; the same holds
// for `updateSql`.
const QString& insertSql(Entity entity) {
    static const std::array<QString, 3> sql{makeInsertSql(Entity::participant),
                                            makeInsertSql(Entity::answers),
                                            makeInsertSql(Entity::answer)};
    return sql[std::size_t(entity)];
}

const QString& updateSql(Entity entity) {
    static const std::array<QString, 3> sql{makeUpdateSql(Entity::participant),
                                            makeUpdateSql(Entity::answers),
                                            makeUpdateSql(Entity::answer)};
    return sql[std::size_t(entity)];
}

// `pk` comes first, so the value columns are read at indexes 1 to n.
QString selectSql(Entity entity) {
    return QStringLiteral("SELECT pk, %1 FROM %2 ORDER BY pk")
        .arg(valueColumnsOf(entity).join(u", "), tableOf(entity));
}

// SQLite binds a null QString or QByteArray as NULL, so present values are made non-null: an
// empty participant code must come back as empty, not as absent.
QVariant text(const QString& value) {
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QVariant optionalText(const std::optional<QString>& value) {
    return value ? text(*value) : QVariant();
}

QVariant optionalBytes(const std::optional<QByteArray>& value) {
    if (!value) {
        return {};
    }
    // The same rule as for texts: present but empty picture data is stored as an empty blob, not
    // as NULL.
    return value->isNull() ? QVariant(QByteArray("")) : QVariant(*value);
}

QString uuidColumn(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

// A non-NULL value goes through `text`, so an empty column comes back as an empty, non-null
// string.
std::optional<QString> readText(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return text(v.toString()).toString();
}

std::optional<qint64> readInteger(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional(v.toLongLong());
}

std::optional<double> readReal(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional(v.toDouble());
}

// Options and ranges are kept as small JSON arrays.
QVariant optionsColumn(const std::optional<QStringList>& options) {
    if (!options) {
        return {};
    }
    nlohmann::json array = nlohmann::json::array();
    for (const QString& option : *options) {
        array.push_back(option.toStdString());
    }
    return QString::fromStdString(array.dump());
}

// The parse runs without exceptions, so malformed text gives a discarded value that fails
// `is_array`. A single element that is not a string makes the whole list absent rather than
// partial.
std::optional<QStringList> readOptions(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    const auto array = nlohmann::json::parse(v.toString().toStdString(), nullptr, false);
    if (!array.is_array()) {
        return std::nullopt;
    }
    QStringList options;
    for (const auto& option : array) {
        if (!option.is_string()) {
            return std::nullopt;
        }
        options.append(QString::fromStdString(option.get<std::string>()));
    }
    return options;
}

// Stored as a two-element JSON array, [lower, upper].
QVariant rangeColumn(const std::optional<AnswerRange>& range) {
    if (!range) {
        return {};
    }
    return QString::fromStdString(nlohmann::json::array({range->lower, range->upper}).dump());
}

// Only an array of exactly two numbers counts as a range; anything else reads as absent.
std::optional<AnswerRange> readRange(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    const auto array = nlohmann::json::parse(v.toString().toStdString(), nullptr, false);
    if (!array.is_array() || array.size() != 2 || !array[0].is_number() || !array[1].is_number()) {
        return std::nullopt;
    }
    return AnswerRange{array[0].get<double>(), array[1].get<double>()};
}

// Columns in order: id, question text, options, range, type and answer. A NULL id or question text
// reads as a null string, since those two are not optional.
Answer::Stored readAnswer(const QVariantList& v) {
    return {readText(v[0]).value_or(QString()),
            readText(v[1]).value_or(QString()),
            readOptions(v[2]),
            readRange(v[3]),
            readText(v[4]),
            readText(v[5])};
}

// An answer set's row: its id and its two marks, with the answers already read.
Answers::Stored readAnswers(const QVariantList& v, QList<Answer*> answers) {
    // An id that does not parse as a UUID gives a null QUuid. The two marks are integers, where
    // any non-zero value means true.
    return {.id = QUuid::fromString(v[0].toString()),
            .answers = std::move(answers),
            .notSentToKorvix = v[1].toLongLong() != 0,
            .exportPending = v[2].toLongLong() != 0};
}

QString failure(const QString& what, const QSqlQuery& query) {
    return QStringLiteral("%1: %2").arg(what, Log::bounded(query.lastError().text()));
}

} // namespace

ModelContext::ModelContext(const QString& connectionName, QObject* parent)
    : QObject(parent), m_connectionName(connectionName) {}

ModelContext::~ModelContext() {
    // The prepared statements go before the records and long before the connection closes.
    m_statements.clear();
}

// It only looks the connection up, without opening it; `ModelContainer` has already opened it.
QSqlDatabase ModelContext::database() const {
    return QSqlDatabase::database(m_connectionName, false);
}

// Each distinct SQL text is prepared once and kept until the context is destroyed, so the tables
// and columns spliced into it must not change. An error in preparing shows up when the caller's
// `exec` fails.
QSqlQuery& ModelContext::statement(const QString& sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(sql);
        it = m_statements.insert(sql, query);
    }
    return *it;
}

// Anything that is neither a `Participant` nor an `Answers` is taken as an `Answer`.
Entity ModelContext::entityOf(const PersistentModel* model) {
    if (qobject_cast<const Participant*>(model) != nullptr) {
        return Entity::participant;
    }
    if (qobject_cast<const Answers*>(model) != nullptr) {
        return Entity::answers;
    }
    return Entity::answer;
}

// Each map goes from a row id in the file to the one object that stands for that row in this
// context.
QHash<qint64, PersistentModel*>& ModelContext::rows(Entity entity) {
    switch (entity) {
    case Entity::participant:
        return m_participantRows;
    case Entity::answers:
        return m_answersRows;
    case Entity::answer:
        break;
    }
    return m_answerRows;
}

bool ModelContext::isLive(const PersistentModel* model) const {
    return model != nullptr && model->modelContext() == this && !model->isDeleted();
}

// A record already in this context is left alone; one from another context is refused with a
// warning. The context becomes the QObject parent, so it owns the record. Owned records are
// inserted recursively, so inserting a participant also brings in its sets and their answers.
void ModelContext::insert(PersistentModel* model) {
    if (model == nullptr || model->modelContext() == this) {
        return;
    }
    if (model->modelContext() != nullptr) {
        qCWarning(lcStore, "ModelContext: a record of another context cannot be inserted");
        return;
    }
    noteEdit();
    model->attach(this, PersistentModel::State::inserted);
    model->setParent(this);
    m_inserted.append(model);
    for (PersistentModel* owned : model->ownedModels()) {
        insert(owned);
    }
}

// A record that was inserted but never saved just leaves the insert list, so no SQL runs for it. A
// saved record is queued for a DELETE. Then every live referrer, saved or waiting to be inserted,
// drops its link. For example, removing an answer asks each answer set to forget it.
void ModelContext::remove(PersistentModel* model) {
    if (!isLive(model)) {
        return;
    }
    noteEdit();
    if (model->storeState() == PersistentModel::State::inserted) {
        m_inserted.removeOne(model);
    } else {
        m_deleted.append(model);
    }
    model->markDeleted();

    for (PersistentModel* owned : model->ownedModels()) {
        remove(owned);
    }
    // Nothing refers to a participant; sets are referred to by participants, answers by sets.
    const Entity entity = entityOf(model);
    if (entity == Entity::participant) {
        return;
    }
    const Entity referrers = entity == Entity::answers ? Entity::participant : Entity::answers;
    QList<PersistentModel*> candidates = rows(referrers).values();
    for (PersistentModel* inserted : std::as_const(m_inserted)) {
        if (entityOf(inserted) == referrers) {
            candidates.append(inserted);
        }
    }
    for (PersistentModel* candidate : std::as_const(candidates)) {
        if (isLive(candidate)) {
            candidate->forgetDeleted(model);
        }
    }
}

void ModelContext::noteChanged(PersistentModel* model) {
    // It is appended once per call, without checking for duplicates, so a record noted twice is
    // also written twice in the next save.
    m_changed.append(model);
}

bool ModelContext::hasChanges() const {
    return !m_inserted.isEmpty() || !m_changed.isEmpty() || !m_deleted.isEmpty();
}

// Reading.

template <>
QList<Participant*> ModelContext::fetchAll<Participant>() {
    QList<Participant*> out;
    for (PersistentModel* model : fetchEntity(Entity::participant)) {
        out.append(static_cast<Participant*>(model));
    }
    return out;
}

template <>
QList<Answers*> ModelContext::fetchAll<Answers>() {
    QList<Answers*> out;
    for (PersistentModel* model : fetchEntity(Entity::answers)) {
        out.append(static_cast<Answers*>(model));
    }
    return out;
}

template <>
QList<Answer*> ModelContext::fetchAll<Answer>() {
    QList<Answer*> out;
    for (PersistentModel* model : fetchEntity(Entity::answer)) {
        out.append(static_cast<Answer*>(model));
    }
    return out;
}

// Only the file is asked, so marks that have not been saved yet do not count. When the query
// fails, the failure is logged and `next()` finds nothing, so the answer is false.
bool ModelContext::hasStoredPendingAnswerExport() {
    QSqlQuery& query = statement(QStringLiteral("SELECT 1 FROM %1 WHERE exportPending != 0 LIMIT 1")
                                     .arg(storeSchema::answersTable));
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "ModelContext:" << failure("reading rows failed", query);
    }
    const bool found = query.next();
    query.finish();
    return found;
}

// Records come back in two groups: saved rows in `pk` order, skipping those queued for deletion,
// and then unsaved inserts in the order they were inserted. A row that is in memory but no longer
// in the file is left out, because only the ids read here are used. For example, with rows 1, 2
// and 3 in the file and only 1 and 3 in memory, `loadRows` materialises row 2 alone.
QList<PersistentModel*> ModelContext::fetchEntity(Entity entity) {
    auto& known = rows(entity);
    // Only row numbers are read for rows already in memory: their objects are the records.
    QSqlQuery& query =
        statement(QStringLiteral("SELECT pk FROM %1 ORDER BY pk").arg(tableOf(entity)));
    QList<qint64> rowIds;
    bool hasUnknownRows = false;
    if (query.exec()) {
        while (query.next()) {
            const qint64 row = query.value(0).toLongLong();
            rowIds.append(row);
            hasUnknownRows = hasUnknownRows || !known.contains(row);
        }
    } else {
        qCWarning(lcStore).noquote() << "ModelContext:" << failure("reading rows failed", query);
    }
    query.finish();

    if (hasUnknownRows) {
        loadRows(entity, QStringLiteral("reading records failed"));
    }

    QList<PersistentModel*> out;
    for (qint64 row : std::as_const(rowIds)) {
        PersistentModel* model = known.value(row);
        if (model != nullptr && !model->isDeleted()) {
            out.append(model);
        }
    }
    for (PersistentModel* model : std::as_const(m_inserted)) {
        if (entityOf(model) == entity) {
            out.append(model);
        }
    }
    return out;
}

// It returns false only when the SELECT itself fails. Rows already in the map are skipped, both
// while reading and again before building.
bool ModelContext::loadRows(Entity entity, const QString& error) {
    auto& known = rows(entity);
    QSqlQuery& query = statement(selectSql(entity));
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "ModelContext:" << failure(error, query);
        query.finish();
        return false;
    }
    // Rows are collected first: materialising a participant reads its answer sets.
    struct Row {
        qint64 pk;
        QVariantList values;
    };
    QList<Row> fresh;
    const int columnCount = int(valueColumnsOf(entity).size());
    while (query.next()) {
        const qint64 pk = query.value(0).toLongLong();
        if (known.contains(pk)) {
            continue;
        }
        Row row{pk, {}};
        for (int i = 1; i <= columnCount; ++i) {
            row.values.append(query.value(i));
        }
        fresh.append(row);
    }
    query.finish();

    for (const Row& row : std::as_const(fresh)) {
        if (known.contains(row.pk)) {
            continue; // read meanwhile as another record's relation
        }
        const QVariantList& v = row.values;
        PersistentModel* model = nullptr;
        switch (entity) {
        case Entity::participant: {
            // The positions follow the participant's value columns. Indexes 21 to 25 hold the row
            // ids of the answer sets for the five questionnaire slots.
            Participant::Stored p;
            p.id = QUuid::fromString(v[0].toString());
            p.name = readText(v[1]).value_or(QString());
            p.participantCode = readText(v[2]);
            // A NULL picture stays absent; an empty blob becomes present but empty.
            if (!v[3].isNull()) {
                p.pictureData = v[3].toByteArray();
            }
            p.emoji = readText(v[4]);
            p.colorRed = v[5].toDouble();
            p.colorGreen = v[6].toDouble();
            p.colorBlue = v[7].toDouble();
            p.colorOpacity = v[8].toDouble();
            p.currentPhase = readText(v[9]).value_or(QString());
            p.deviceID = readInteger(v[10]);
            p.queuePosition = readInteger(v[11]);
            p.latestKorvixQuestionnaireSlotRaw = readText(v[12]);
            p.activeKorvixQuestionnaireSlotRaw = readText(v[13]);
            p.electrodeDistanceCm = readReal(v[14]);
            p.phaseEnteredAtMs = readInteger(v[15]);
            p.presentationStartedAtMs = readInteger(v[16]);
            p.recoveryTimerStartedAtMs = readInteger(v[17]);
            p.studyInfoReadinessProvisioningStatusRaw = readText(v[18]);
            // This flag is stored as an integer; NULL keeps it unknown rather than false.
            if (!v[19].isNull()) {
                p.studyInfoReadinessCanStartRecording = v[19].toLongLong() != 0;
            }
            p.studyInfoReadinessVerifiedAtMs = readInteger(v[20]);
            for (int slot = 0; slot < 5; ++slot) {
                // A slot whose set row is missing, cannot be read or is deleted gets nullptr from
                // `answersForRow`.
                if (auto set = readInteger(v[21 + slot])) {
                    p.questionnaire[slot] = answersForRow(*set);
                }
            }
            model = new Participant(p);
            break;
        }
        case Entity::answers:
            // The set's answers are read first, so the set holds them from construction.
            model = new Answers(readAnswers(v, answersOfSet(row.pk)));
            break;
        case Entity::answer:
            model = new Answer(readAnswer(v));
            break;
        }
        takeFromFile(model, row.pk);
    }
    return true;
}

// It is the single place where a record read from the file gets its owner, its saved state with a
// row id, and its entry in the map.
void ModelContext::takeFromFile(PersistentModel* model, qint64 rowId) {
    model->setParent(this);
    model->attach(this, PersistentModel::State::saved, rowId);
    rows(entityOf(model)).insert(rowId, model);
}

// A set row not yet in memory is read on its own, answers included. The result is nullptr when the
// row is not found, the query fails, or the record is queued for deletion.
Answers* ModelContext::answersForRow(qint64 row) {
    if (!m_answersRows.contains(row)) {
        const QStringList columns = valueColumnsOf(Entity::answers);
        QSqlQuery& query = statement(QStringLiteral("SELECT pk, %1 FROM %2 WHERE pk = ?")
                                         .arg(columns.join(u", "), storeSchema::answersTable));
        query.bindValue(0, row);
        std::optional<QVariantList> values;
        if (query.exec() && query.next()) {
            values.emplace();
            for (int i = 1; i <= int(columns.size()); ++i) {
                values->append(query.value(i));
            }
        }
        query.finish();
        if (!values) {
            return nullptr;
        }
        takeFromFile(new Answers(readAnswers(*values, answersOfSet(row))), row);
    }
    PersistentModel* model = m_answersRows.value(row);
    return model->isDeleted() ? nullptr : static_cast<Answers*>(model);
}

// The answers that point at `setRow`, ordered by position and then by `pk`. Objects already in
// memory are reused and deleted ones are left out. When the query fails, the list is empty and the
// failure is logged.
QList<Answer*> ModelContext::answersOfSet(qint64 setRow) {
    QSqlQuery& query =
        statement(QStringLiteral("SELECT pk, %1 FROM %2 WHERE answersPk = ? ORDER BY position, pk")
                      .arg(valueColumnsOf(Entity::answer).join(u", "), storeSchema::answerTable));
    query.bindValue(0, setRow);
    if (!query.exec()) {
        qCWarning(lcStore).noquote() << "ModelContext:" << failure("reading answers failed", query);
        query.finish();
        return {};
    }
    const int columnCount = int(valueColumnsOf(Entity::answer).size());
    QList<Answer*> list;
    while (query.next()) {
        const qint64 pk = query.value(0).toLongLong();
        if (PersistentModel* known = m_answerRows.value(pk)) {
            if (!known->isDeleted()) {
                list.append(static_cast<Answer*>(known));
            }
            continue;
        }
        QVariantList values;
        for (int i = 1; i <= columnCount; ++i) {
            values.append(query.value(i));
        }
        auto* answer = new Answer(readAnswer(values));
        takeFromFile(answer, pk);
        list.append(answer);
    }
    query.finish();
    return list;
}

// Writing.

SaveResult ModelContext::save() {
    if (!hasChanges()) {
        return {};
    }
    if (const QString error = checkRelationships(); !error.isEmpty()) {
        return {error};
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        return {QStringLiteral("Could not save: %1").arg(db.lastError().text())};
    }
    // Row ids SQLite gave to inserted records in this save. They are applied only after the
    // commit, so a rolled-back save leaves those records untouched.
    QHash<PersistentModel*, qint64> newRows;
    QString error = writeChanges(newRows);
    if (error.isEmpty() && !db.commit()) {
        error = QStringLiteral("Could not save: %1").arg(db.lastError().text());
    }
    if (!error.isEmpty()) {
        db.rollback();
        return {error};
    }

    // The file now holds everything. Deleted rows go first: SQLite may have given their
    // numbers to the records inserted in the same save.
    for (PersistentModel* model : std::as_const(m_deleted)) {
        rows(entityOf(model)).remove(model->rowId());
        // A deleted record keeps no row id, so a later `rowOf` or map lookup cannot reach a row
        // that may now belong to another record.
        model->markSaved(0);
    }
    // Each new record gets the row SQLite assigned and becomes findable by that row.
    for (PersistentModel* model : std::as_const(m_inserted)) {
        model->markSaved(newRows.value(model));
        rows(entityOf(model)).insert(model->rowId(), model);
    }
    for (PersistentModel* model : std::as_const(m_changed)) {
        model->markSaved(model->rowId());
    }
    m_inserted.clear();
    m_changed.clear();
    m_deleted.clear();
    return {};
}

// Only records that are about to be written are checked. An owned record of another context, or
// one marked deleted, stops the save before the transaction begins.
QString ModelContext::checkRelationships() const {
    QList<PersistentModel*> written = m_inserted;
    written += m_changed;
    for (const PersistentModel* model : std::as_const(written)) {
        if (model->isDeleted()) {
            continue;
        }
        for (const PersistentModel* owned : model->ownedModels()) {
            if (owned->modelContext() != this) {
                return QStringLiteral("Could not save: a record refers to a record of another "
                                      "store");
            }
            if (owned->isDeleted()) {
                return QStringLiteral("Could not save: a record refers to a deleted record");
            }
        }
    }
    return {};
}

QString ModelContext::writeChanges(QHash<PersistentModel*, qint64>& newRows) {
    // Deletions go first, so that a record may take the id of one deleted in the same save.
    for (Entity entity : {Entity::participant, Entity::answer, Entity::answers}) {
        for (PersistentModel* model : std::as_const(m_deleted)) {
            if (entityOf(model) != entity) {
                continue;
            }
            QSqlQuery& query =
                statement(QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(tableOf(entity)));
            query.bindValue(0, model->rowId());
            const bool ok = query.exec();
            query.finish();
            if (!ok) {
                return failure(QStringLiteral("Could not save a deletion"), query);
            }
        }
    }

    // Sets before their answers and before the participants that link them.
    for (Entity entity : {Entity::answers, Entity::answer, Entity::participant}) {
        // Stored ids of changed records are first moved aside, so the UPDATEs below cannot collide
        // with an id that is only being swapped.
        if (QString error = releaseChangedIds(entity); !error.isEmpty()) {
            return error;
        }
        for (PersistentModel* model : std::as_const(m_changed)) {
            if (entityOf(model) == entity && !model->isDeleted()) {
                QSqlQuery& query = statement(updateSql(entity));
                // The `pk` placeholder comes after all the value columns.
                query.bindValue(int(valueColumnsOf(entity).size()), model->rowId());
                if (QString error = bindAndRun(query, model, newRows); !error.isEmpty()) {
                    return error;
                }
            }
        }
        for (PersistentModel* model : std::as_const(m_inserted)) {
            if (entityOf(model) == entity) {
                QSqlQuery& query = statement(insertSql(entity));
                qint64 row = 0;
                if (QString error = bindAndRun(query, model, newRows, &row); !error.isEmpty()) {
                    return error;
                }
                // Kept here, so that records written later in this save (answers for their set,
                // participants for their sets) can link to this one.
                newRows.insert(model, row);
            }
        }
        // Sets claim their answers only once the answer pass has given every new answer a row.
        if (entity != Entity::answer) {
            continue;
        }
        // Now that every answer has a row, each written set claims its answers in order.
        QList<PersistentModel*> sets = m_inserted;
        sets += m_changed;
        for (PersistentModel* model : std::as_const(sets)) {
            if (entityOf(model) != Entity::answers || model->isDeleted()) {
                continue;
            }
            QSqlQuery& release =
                statement(QStringLiteral(
                              "UPDATE %1 SET answersPk = NULL, position = NULL WHERE answersPk = ?")
                              .arg(storeSchema::answerTable));
            release.bindValue(0, rowOf(model, newRows));
            const bool released = release.exec();
            release.finish();
            if (!released) {
                return failure(QStringLiteral("Could not save an answer set"), release);
            }
            const QList<Answer*> answers = static_cast<Answers*>(model)->answers();
            QSqlQuery& claim =
                statement(QStringLiteral("UPDATE %1 SET answersPk = ?, position = ? WHERE pk = ?")
                              .arg(storeSchema::answerTable));
            for (qsizetype position = 0; position < answers.size(); ++position) {
                if (answers[position] == nullptr) {
                    continue;
                }
                claim.bindValue(0, rowOf(model, newRows));
                claim.bindValue(1, qint64(position));
                claim.bindValue(2, rowOf(answers[position], newRows));
                const bool claimed = claim.exec();
                claim.finish();
                if (!claimed) {
                    return failure(QStringLiteral("Could not save an answer set"), claim);
                }
            }
        }
    }
    return {};
}

// Records may pass ids along within one save (one takes the id another gives up), in whatever
// order they were changed. Every row whose id changes first moves to an id of its own that no
// record can have, so the final ids collide only where two records really share one.
QString ModelContext::releaseChangedIds(Entity entity) {
    for (PersistentModel* model : std::as_const(m_changed)) {
        if (entityOf(model) != entity || model->isDeleted()) {
            continue;
        }
        const std::optional<QUuid> id = uniqueIdOf(model);
        if (!id) {
            continue;
        }
        QSqlQuery& release = statement(
            QStringLiteral("UPDATE %1 SET id = ? WHERE pk = ? AND id <> ?").arg(tableOf(entity)));
        release.bindValue(0, QStringLiteral("moving-%1").arg(model->rowId()));
        release.bindValue(1, model->rowId());
        release.bindValue(2, uuidColumn(*id));
        const bool ok = release.exec();
        release.finish();
        if (!ok) {
            return failure(QStringLiteral("Could not save a changed id"), release);
        }
    }
    return {};
}

// Only participants and answer sets have a UUID id taking part in the renaming and in the
// duplicate-id message; an answer's id is text.
std::optional<QUuid> ModelContext::uniqueIdOf(const PersistentModel* model) {
    switch (entityOf(model)) {
    case Entity::participant:
        return static_cast<const Participant*>(model)->id();
    case Entity::answers:
        return static_cast<const Answers*>(model)->id();
    case Entity::answer:
        break;
    }
    return std::nullopt;
}

// A saved record uses its own row. A record inserted in this save uses its row from `newRows`,
// which is 0 when it has not been written yet.
qint64 ModelContext::rowOf(const PersistentModel* model,
                           const QHash<PersistentModel*, qint64>& newRows) {
    return model->rowId() != 0 ? model->rowId()
                               : newRows.value(const_cast<PersistentModel*>(model));
}

// Values are bound from index 0 in the order of the entity's value columns, and the caller binds
// any `pk`. When `insertedRow` is given, it receives SQLite's last insert id. A related record
// links by its row, and a missing one is stored as NULL.
QString ModelContext::bindAndRun(QSqlQuery& query, const PersistentModel* model,
                                 const QHash<PersistentModel*, qint64>& newRows,
                                 qint64* insertedRow) {
    const auto link = [&](const PersistentModel* related) -> QVariant {
        return related != nullptr ? QVariant(rowOf(related, newRows)) : QVariant();
    };
    QVariantList values;
    QString kind;
    switch (entityOf(model)) {
    case Entity::participant: {
        const Participant::Stored& p = static_cast<const Participant*>(model)->stored();
        kind = QStringLiteral("participant");
        values = {uuidColumn(p.id),
                  text(p.name),
                  optionalText(p.participantCode),
                  optionalBytes(p.pictureData),
                  optionalText(p.emoji),
                  p.colorRed,
                  p.colorGreen,
                  p.colorBlue,
                  p.colorOpacity,
                  text(p.currentPhase),
                  optionalVariant(p.deviceID),
                  optionalVariant(p.queuePosition),
                  optionalText(p.latestKorvixQuestionnaireSlotRaw),
                  optionalText(p.activeKorvixQuestionnaireSlotRaw),
                  optionalVariant(p.electrodeDistanceCm),
                  optionalVariant(p.phaseEnteredAtMs),
                  optionalVariant(p.presentationStartedAtMs),
                  optionalVariant(p.recoveryTimerStartedAtMs),
                  optionalText(p.studyInfoReadinessProvisioningStatusRaw),
                  optionalVariant(p.studyInfoReadinessCanStartRecording),
                  optionalVariant(p.studyInfoReadinessVerifiedAtMs)};
        // There is one link column per questionnaire slot. A set inserted in this save already has
        // its row in `newRows`, because sets are written before participants.
        for (const Answers* set : p.questionnaire) {
            values.append(link(set));
        }
        break;
    }
    case Entity::answers: {
        const Answers::Stored& a = static_cast<const Answers*>(model)->stored();
        kind = QStringLiteral("answer set");
        values = {uuidColumn(a.id), a.notSentToKorvix, a.exportPending};
        break;
    }
    case Entity::answer: {
        const Answer::Stored& a = static_cast<const Answer*>(model)->stored();
        // `kind` stays empty for answers, so a failure here always gets the general message and
        // never the duplicate-id one.
        values = {text(a.id),
                  text(a.questionText),
                  optionsColumn(a.answerOptions),
                  rangeColumn(a.answerRange),
                  optionalText(a.answerType),
                  optionalText(a.answer)};
        break;
    }
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        query.bindValue(int(i), values[i]);
    }
    const bool ok = query.exec();
    if (ok && insertedRow != nullptr) {
        *insertedRow = query.lastInsertId().toLongLong();
    }
    query.finish();
    if (ok) {
        return {};
    }
    // A UNIQUE failure is recognised by SQLite's message text. The message names the record's UUID
    // in uppercase, or the null UUID when the record has none.
    if (!kind.isEmpty() && query.lastError().text().contains(u"UNIQUE constraint failed")) {
        return QStringLiteral("Could not save: another %1 already has the id %2")
            .arg(kind, uppercaseUuidText(uniqueIdOf(model).value_or(QUuid())));
    }
    return failure(QStringLiteral("Could not save a %1").arg(kind.isEmpty() ? "answer" : kind),
                   query);
}
