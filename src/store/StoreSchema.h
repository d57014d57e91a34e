#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tables of the store file. Each record's properties are columns named after them, in their
// declared order, after an internal row number "pk"; relationships are columns holding the row
// number of the related record. Only the store layer reads this.
namespace storeSchema {

inline constexpr const char* version = "1.0.0";

// The three kinds of record, in the order their tables are created.
enum class Entity { participant, answers, answer };

inline const QString metadataTable = QStringLiteral("StoreMetadata");
inline const QString participantTable = QStringLiteral("Participant");
inline const QString answersTable = QStringLiteral("Answers");
inline const QString answerTable = QStringLiteral("Answer");

// The persisted properties of each record, in their stored order.
const QStringList& participantColumns();
const QStringList& answersColumns();
// The six properties of an answer, then the set it belongs to and its place in that set.
const QStringList& answerColumns();

// The table of a kind of record.
QString tableOf(Entity entity);
// The columns a record's own values go to (an answer's set and place are written separately).
QStringList valueColumnsOf(Entity entity);

// CREATE statements (IF NOT EXISTS) of every table and index, in creation order: the metadata,
// then Participant, Answers and Answer.
const QStringList& createStatements();

// A column added to a table after its first release, with its definition (type and the default
// that rows written before it read as).
struct AddedColumn {
    QString table;
    QString column;
    QString definition;
};
// Every added column, in the order they were added; a store file written before a column existed
// gets it when it opens.
const QList<AddedColumn>& addedColumns();

// Every column of `table`, "pk" first, as the store file must hold them.
QStringList expectedColumns(const QString& table);

} // namespace storeSchema
