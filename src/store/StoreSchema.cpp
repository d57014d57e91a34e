/*
 * Holds the store file's layout in one place: the column list of each table, the CREATE statements
 * and the columns added after first release. The column lists serve both the record values,
 * through valueColumnsOf, and the expected shape of a file, through expectedColumns, which puts
 * the row number pk first. Each column list repeats, in order, the columns its CREATE statement
 * declares after pk.
 */
#include "store/StoreSchema.h"

namespace storeSchema {

const QStringList& participantColumns() {
    // The list is built on first call and shared by reference. questionnaire0 to questionnaire4
    // hold the Answers row numbers of the participant's linked answer sets.
    static const QStringList columns{
        "id",
        "name",
        "participantCode",
        "pictureData",
        "emoji",
        "colorRed",
        "colorGreen",
        "colorBlue",
        "colorOpacity",
        "currentPhase",
        "deviceID",
        "queuePosition",
        "latestKorvixQuestionnaireSlotRaw",
        "activeKorvixQuestionnaireSlotRaw",
        "electrodeDistanceCm",
        "phaseEnteredAtMs",
        "presentationStartedAtMs",
        "recoveryTimerStartedAtMs",
        "studyInfoReadinessProvisioningStatusRaw",
        "studyInfoReadinessCanStartRecording",
        "studyInfoReadinessVerifiedAtMs",
        "questionnaire0",
        "questionnaire1",
        "questionnaire2",
        "questionnaire3",
        "questionnaire4",
    };
    return columns;
}

const QStringList& answersColumns() {
    static const QStringList columns{"id", "notSentToKorvix", "exportPending"};
    return columns;
}

const QStringList& answerColumns() {
    // answersPk and position come last: the set an answer belongs to and its place in it, which
    // valueColumnsOf leaves out.
    static const QStringList columns{"id",         "questionText", "answerOptions", "answerRange",
                                     "answerType", "answer",       "answersPk",     "position"};
    return columns;
}

QString tableOf(Entity entity) {
    // Answer breaks out of the switch, so a value outside the enum also falls through to the
    // Answer table instead of returning nothing.
    switch (entity) {
    case Entity::participant:
        return participantTable;
    case Entity::answers:
        return answersTable;
    case Entity::answer:
        break;
    }
    return answerTable;
}

QStringList valueColumnsOf(Entity entity) {
    switch (entity) {
    case Entity::participant:
        return participantColumns();
    case Entity::answers:
        return answersColumns();
    case Entity::answer:
        break;
    }
    // mid(0, 6) keeps id through answer and drops answersPk and position, which are written
    // separately.
    return answerColumns().mid(0, 6);
}

// Participant is created before Answers, which its questionnaire columns reference; SQLite accepts
// such a forward reference. ON DELETE SET NULL and CASCADE act only on a connection with foreign
// keys enabled. id is unique in Participant and Answers but not in Answer.
const QStringList& createStatements() {
    // The answer-set links of a participant point at Answers rows; deleting a set clears the
    // link. Deleting a participant deletes its linked sets through the store layer, since the
    // link runs from the participant to the set. An answer belongs to one set and goes with it.
    static const QStringList statements{
        "CREATE TABLE IF NOT EXISTS StoreMetadata (key TEXT PRIMARY KEY NOT NULL, value TEXT "
        "NOT NULL)",
        "CREATE TABLE IF NOT EXISTS Participant ("
        "pk INTEGER PRIMARY KEY, "
        "id TEXT NOT NULL UNIQUE, "
        "name TEXT NOT NULL, "
        "participantCode TEXT, "
        "pictureData BLOB, "
        "emoji TEXT, "
        "colorRed REAL NOT NULL, "
        "colorGreen REAL NOT NULL, "
        "colorBlue REAL NOT NULL, "
        "colorOpacity REAL NOT NULL, "
        "currentPhase TEXT NOT NULL, "
        "deviceID INTEGER, "
        "queuePosition INTEGER, "
        "latestKorvixQuestionnaireSlotRaw TEXT, "
        "activeKorvixQuestionnaireSlotRaw TEXT, "
        "electrodeDistanceCm REAL, "
        "phaseEnteredAtMs INTEGER, "
        "presentationStartedAtMs INTEGER, "
        "recoveryTimerStartedAtMs INTEGER, "
        "studyInfoReadinessProvisioningStatusRaw TEXT, "
        "studyInfoReadinessCanStartRecording INTEGER, "
        "studyInfoReadinessVerifiedAtMs INTEGER, "
        "questionnaire0 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL, "
        "questionnaire1 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL, "
        "questionnaire2 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL, "
        "questionnaire3 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL, "
        "questionnaire4 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL)",
        "CREATE TABLE IF NOT EXISTS Answers ("
        "pk INTEGER PRIMARY KEY, "
        "id TEXT NOT NULL UNIQUE, "
        "notSentToKorvix INTEGER NOT NULL DEFAULT 0, "
        "exportPending INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS Answer ("
        "pk INTEGER PRIMARY KEY, "
        "id TEXT NOT NULL, "
        "questionText TEXT NOT NULL, "
        "answerOptions TEXT, "
        "answerRange TEXT, "
        "answerType TEXT, "
        "answer TEXT, "
        "answersPk INTEGER REFERENCES Answers(pk) ON DELETE CASCADE, "
        "position INTEGER)",
        "CREATE INDEX IF NOT EXISTS AnswerBySet ON Answer(answersPk)",
    };
    return statements;
}

// The defaults of 0 make rows stored before these columns existed read as sent and not awaiting
// export. Both columns are also in the Answers CREATE statement, so a new file has them already.
const QList<AddedColumn>& addedColumns() {
    // A set stored before Korvix's acceptance and the export were tracked was sent and exported
    // as far as anyone knows.
    static const QList<AddedColumn> columns{
        {answersTable, QStringLiteral("notSentToKorvix"),
         QStringLiteral("INTEGER NOT NULL DEFAULT 0")},
        {answersTable, QStringLiteral("exportPending"),
         QStringLiteral("INTEGER NOT NULL DEFAULT 0")},
    };
    return columns;
}

QStringList expectedColumns(const QString& table) {
    // An unknown table gets just pk; the metadata table has no pk, and its list is replaced
    // entirely.
    QStringList columns{"pk"};
    if (table == participantTable) {
        columns += participantColumns();
    } else if (table == answersTable) {
        columns += answersColumns();
    } else if (table == answerTable) {
        columns += answerColumns();
    } else if (table == metadataTable) {
        columns = QStringList{"key", "value"};
    }
    return columns;
}

} // namespace storeSchema
