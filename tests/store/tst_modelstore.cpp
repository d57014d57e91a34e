#include "StoreTesting.h"
#include "TestEnvironment.h"
#include "store/Answer.h"
#include "store/Answers.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Reads the store file through a connection of its own, as an outside observer would.
class RawStore {
public:
    // Each instance takes the name "raw.N" from the shared counter, so several RawStore objects
    // can live beside the container's own connection. Qt replaces a connection added under a name
    // that is already in use, and warns when it does, which init turns into a failure. The result
    // of open is ignored: a file that cannot be opened shows up later as empty query results.
    explicit RawStore(const QString& path) : m_name(QStringLiteral("raw.%1").arg(++counter)) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // database() is called with open set to false so that closing never reopens the connection.
    // The handle is a temporary, so no QSqlDatabase copy is still alive when removeDatabase runs.
    // Qt warns about a connection that is still in use, and that warning would fail the test under
    // init's rule.
    ~RawStore() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Returns the first column of the first row. It returns an invalid QVariant when the statement
    // fails or yields no row. Because of this, count gives 0 for a missing table, and isNull
    // checks on a NULL column behave the same as on no row. filesOfAnotherKindAreRefused also runs
    // its CREATE and INSERT statements through here, ignoring the empty result.
    QVariant value(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql) || !query.next()) {
            return {};
        }
        return query.value(0);
    }
    // Collects the first column of every row as text. A failed statement gives an empty list
    // rather than an error, so a comparison against the expected list is what reports the problem.
    QStringList column(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        QStringList values;
        if (query.exec(sql)) {
            while (query.next()) {
                values.append(query.value(0).toString());
            }
        }
        return values;
    }
    qint64 count(const QString& table) const {
        // The table name is pasted into the SQL text, so it must be a bare identifier; only the
        // fixed table names in this file are passed.
        return value("SELECT COUNT(*) FROM " + table).toLongLong();
    }
    // Reports only whether the statement ran. This suits CREATE and INSERT statements, where value
    // cannot tell success from failure because neither yields a row.
    bool run(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql);
    }

private:
    // Shared by all instances for the whole run and only ever incremented, so connection names
    // never repeat within the process.
    static inline int counter = 0;
    QString m_name;
};

Answer* makeAnswer(const QString& id, const std::optional<QString>& text = std::nullopt) {
    // The argument order is id, question text, options, range, type and answer. For id "2" the
    // question is "Question 2", and options, range and type are absent.
    return new Answer(id, "Question " + id, std::nullopt, std::nullopt, std::nullopt, text);
}

// Numbers the answers from 1, with each answer text ten times its number. makeSet(3) gives ids
// "1", "2" and "3" with answers "10", "20" and "30" under a fresh random set id. A count of 0
// gives an empty set. The new objects pass to whatever the set is linked to or inserted into.
Answers* makeSet(int answerCount) {
    QList<Answer*> answers;
    for (int i = 1; i <= answerCount; ++i) {
        answers.append(makeAnswer(QString::number(i), QString::number(i * 10)));
    }
    return new Answers(QUuid::createUuid(), answers);
}

// The tables of a store file as the app wrote them before an answer set carried its marks.
QStringList firstSchema() {
    // The schema version here is "1.0.0", the same text the current store writes, and Participant
    // already has its 27 columns. The Answers table, however, has only pk and id, so the mark
    // columns are what storeFromBeforeTheMarksOpensWithItsRows expects opening to add. The
    // position column on Answer holds each answer's place in its set.
    return {
        "CREATE TABLE StoreMetadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
        "INSERT INTO StoreMetadata (key, value) VALUES ('schemaVersion', '1.0.0')",
        "CREATE TABLE Participant (pk INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, name TEXT NOT "
        "NULL, participantCode TEXT, pictureData BLOB, emoji TEXT, colorRed REAL NOT NULL, "
        "colorGreen REAL NOT NULL, colorBlue REAL NOT NULL, colorOpacity REAL NOT NULL, "
        "currentPhase TEXT NOT NULL, deviceID INTEGER, queuePosition INTEGER, "
        "latestKorvixQuestionnaireSlotRaw TEXT, activeKorvixQuestionnaireSlotRaw TEXT, "
        "electrodeDistanceCm REAL, phaseEnteredAtMs INTEGER, presentationStartedAtMs INTEGER, "
        "recoveryTimerStartedAtMs INTEGER, studyInfoReadinessProvisioningStatusRaw TEXT, "
        "studyInfoReadinessCanStartRecording INTEGER, studyInfoReadinessVerifiedAtMs INTEGER, "
        "questionnaire0 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL, "
        "questionnaire1 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL, "
        "questionnaire2 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL, "
        "questionnaire3 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL, "
        "questionnaire4 INTEGER REFERENCES Answers(pk) ON DELETE SET NULL)",
        "CREATE TABLE Answers (pk INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE)",
        "CREATE TABLE Answer (pk INTEGER PRIMARY KEY, id TEXT NOT NULL, questionText TEXT NOT "
        "NULL, answerOptions TEXT, answerRange TEXT, answerType TEXT, answer TEXT, answersPk "
        "INTEGER REFERENCES Answers(pk) ON DELETE CASCADE, position INTEGER)",
        "CREATE INDEX AnswerBySet ON Answer(answersPk)",
    };
}

// The records of one kind, in the order the context gives them.
QList<PersistentModel*> recordsOf(ModelContext& context, const QString& kind) {
    // The kind strings match the rows of the _data functions. Any string other than "participant"
    // or "answer set", including "answer", falls through to the Answer branch. Indexes into the
    // result rely on fetchAll giving the same order on every call and after reopening.
    QList<PersistentModel*> records;
    if (kind == u"participant") {
        for (Participant* p : context.fetchAll<Participant>()) {
            records.append(p);
        }
    } else if (kind == u"answer set") {
        for (Answers* set : context.fetchAll<Answers>()) {
            records.append(set);
        }
    } else {
        for (Answer* answer : context.fetchAll<Answer>()) {
            records.append(answer);
        }
    }
    return records;
}

} // namespace

// Each slot builds its own TemporaryStore or TestEnvironment, so no store state carries from one
// test to the next.
class TestModelStore : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row. Matching every message means any warning
    // the store or Qt emits fails the test, so a passing run also shows that nothing was logged.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    // Gives every participant column a non-default value and links a three-answer set that covers
    // options, a range, absent fields and an empty answer. It then saves, reopens the store and
    // compares each value read back.
    void everyPropertySurvivesReopening() {
        TemporaryStore store;
        QVERIFY(store.container);
        const QUuid id = QUuid::createUuid();
        const QUuid setId = QUuid::createUuid();
        // Mixes raw bytes with text, so the BLOB column is checked on arbitrary bytes and not only
        // on printable ones.
        const QByteArray picture = QByteArray::fromHex("ffd80001") + "not really a jpeg";
        // An alpha of 128 is not a round fraction, so both the float components and the
        // reassembled QColor must come back exact after the round trip.
        const QColor colour(64, 128, 192, 128);
        {
            ModelContext& context = store.context();
            auto* p = new Participant(id, "Ada", colour, QStringLiteral("🦊"));
            p->setParticipantCode("P07");
            p->setPictureData(picture);
            p->setPhase(Phase::cooldown);
            p->setDeviceID(12);
            p->setQueuePosition(3);
            p->setLatestKorvixQuestionnaireSlotRaw("q2");
            p->setActiveKorvixQuestionnaireSlotRaw("q3");
            p->setElectrodeDistanceCm(17.3);
            // 1,700,000,000,001 is far above 2^31, which checks that these columns keep 64-bit
            // values. Each timestamp has a different last digit, so values landing in the wrong
            // column would show.
            p->setPhaseEnteredAtMs(1'700'000'000'001);
            p->setPresentationStartedAtMs(1'700'000'000'002);
            p->setRecoveryTimerStartedAtMs(1'700'000'000'003);
            p->setStudyInfoReadinessProvisioningStatusRaw("verified");
            // This is false rather than absent, so the read-back check tells an optional holding
            // false apart from none.
            p->setStudyInfoReadinessCanStartRecording(false);
            p->setStudyInfoReadinessVerifiedAtMs(1'700'000'000'004);
            auto* set = new Answers(
                setId, {new Answer("a", "Mood?", QStringList{"Good", "Bad"}, std::nullopt, "Choice",
                                   "Good"),
                        new Answer("b", "Stress?", std::nullopt, AnswerRange{1, 10}, std::nullopt,
                                   std::nullopt),
                        new Answer("c", "Notes", std::nullopt, std::nullopt, "Open", "")});
            p->setQuestionnaire2(set);
            // Only the participant is inserted. The next check shows that the linked set joined
            // the same context through the link.
            context.insert(p);
            QVERIFY(set->modelContext() == &context);
            const SaveResult saved = context.save();
            QVERIFY2(saved.ok(), qPrintable(saved.error));
        }
        // The block ends before reopen, so the context reference taken from the old container is
        // never used afterwards.
        store.reopen();
        QVERIFY(store.container);
        ModelContext& context = store.context();
        const auto participants = context.fetchAll<Participant>();
        QCOMPARE(participants.size(), 1);
        const Participant* p = participants.first();
        QCOMPARE(p->id(), id);
        QCOMPARE(p->name(), QStringLiteral("Ada"));
        QCOMPARE(p->participantCode(), std::optional<QString>("P07"));
        QCOMPARE(p->pictureData(), std::optional(picture));
        QCOMPARE(p->emoji(), std::optional<QString>("🦊"));
        QCOMPARE(p->colorRed(), double(colour.redF()));
        QCOMPARE(p->colorGreen(), double(colour.greenF()));
        QCOMPARE(p->colorBlue(), double(colour.blueF()));
        QCOMPARE(p->colorOpacity(), double(colour.alphaF()));
        QCOMPARE(p->color(), colour);
        // The phase set as Phase::cooldown is read back as its text.
        QCOMPARE(p->currentPhase(), QStringLiteral("cooldown"));
        QCOMPARE(p->deviceID(), std::optional<qint64>(12));
        QCOMPARE(p->queuePosition(), std::optional<qint64>(3));
        QCOMPARE(p->latestKorvixQuestionnaireSlotRaw(), std::optional<QString>("q2"));
        QCOMPARE(p->activeKorvixQuestionnaireSlotRaw(), std::optional<QString>("q3"));
        QCOMPARE(p->electrodeDistanceCm(), std::optional(17.3));
        QCOMPARE(p->phaseEnteredAtMs(), std::optional<qint64>(1'700'000'000'001));
        QCOMPARE(p->presentationStartedAtMs(), std::optional<qint64>(1'700'000'000'002));
        QCOMPARE(p->recoveryTimerStartedAtMs(), std::optional<qint64>(1'700'000'000'003));
        QCOMPARE(p->studyInfoReadinessProvisioningStatusRaw(), std::optional<QString>("verified"));
        QCOMPARE(p->studyInfoReadinessCanStartRecording(), std::optional(false));
        QCOMPARE(p->studyInfoReadinessVerifiedAtMs(), std::optional<qint64>(1'700'000'000'004));
        // Slots that were never set come back as null links.
        QVERIFY(!p->questionnaire0());
        QVERIFY(!p->questionnaire1());
        QVERIFY(!p->questionnaire3());
        QVERIFY(!p->questionnaire4());
        const Answers* set = p->questionnaire2();
        QVERIFY(set);
        QCOMPARE(set->id(), setId);
        // Answers come back in the order a, b, c in which the set was built.
        const QList<Answer*> answers = set->answers();
        QCOMPARE(answers.size(), 3);
        QCOMPARE(answers[0]->id(), QStringLiteral("a"));
        QCOMPARE(answers[0]->questionText(), QStringLiteral("Mood?"));
        QCOMPARE(answers[0]->answerOptions(), std::optional(QStringList{"Good", "Bad"}));
        QCOMPARE(answers[0]->answerType(), std::optional<QString>("Choice"));
        QCOMPARE(answers[0]->answer(), std::optional<QString>("Good"));
        QCOMPARE(answers[1]->id(), QStringLiteral("b"));
        QCOMPARE(answers[1]->answerRange(), std::optional(AnswerRange{1, 10}));
        QVERIFY(!answers[1]->answerOptions());
        QVERIFY(!answers[1]->answer());
        // Answer "c" was saved as an empty string and must read back as present and empty, not as
        // absent.
        QCOMPARE(answers[2]->answer(), std::optional<QString>(""));
        // The set and its answers are the same objects whichever way they are reached.
        QCOMPARE(context.fetchAll<Answers>(), QList<Answers*>{p->questionnaire2()});
        // Identity check: fetching sets and answers directly yields the very pointers reached
        // through the participant, so each row has one object in the context.
        QCOMPARE(context.fetchAll<Answer>(), answers);
    }

    // An empty text or picture is a value, not the absence of one.
    void emptyValuesStayApartFromNone() {
        TemporaryStore store;
        QVERIFY(store.container);
        // The empty name, empty code, null emoji and empty picture all go on this first
        // participant. The second participant leaves its optional fields unset.
        Participant* empty = addParticipant(store.context(), "");
        empty->setParticipantCode(QString(""));
        // A null QString passed to the setter is still read back after reopening as a present
        // empty emoji, as the check below requires.
        empty->setEmoji(QString());
        empty->setPictureData(QByteArray());
        addParticipant(store.context(), "none");
        QVERIFY(store.context().save().ok());
        store.reopen();
        QVERIFY(store.container);
        const auto participants = store.context().fetchAll<Participant>();
        QCOMPARE(participants.size(), 2);
        // Index 0 is the first participant added, because fetchAll keeps saving order.
        QCOMPARE(participants[0]->name(), QString(""));
        QCOMPARE(participants[0]->participantCode(), std::optional<QString>(""));
        QCOMPARE(participants[0]->emoji(), std::optional<QString>(""));
        QCOMPARE(participants[0]->pictureData(), std::optional<QByteArray>(QByteArray()));
        QVERIFY(!participants[1]->participantCode());
        QVERIFY(!participants[1]->emoji());
        QVERIFY(!participants[1]->pictureData());
    }

    // Checks where the store file lives, the modes of its three files, the journal mode, the
    // metadata row and the table layout.
    void storeFileIsWalOwnerOnlyAndVersioned() {
        TemporaryStore store;
        QVERIFY(store.container);
        const QString path = ModelContainer::defaultStorePath();
        QVERIFY(path.startsWith(store.env.root()));
        QVERIFY(path.endsWith("/default.store"));
        QCOMPARE(store.container->path(), path);
        addParticipant(store.context(), "Ada");
        QVERIFY(store.context().save().ok());

        RawStore raw(path);
        // In WAL mode the -wal and -shm files exist beside the store while connections are open.
        // Each file must be readable and writable by its owner only, with no execute bit for
        // anyone.
        for (const QString& file : {path, path + "-wal", path + "-shm"}) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
            const QFile::Permissions permissions = QFile::permissions(file);
            QVERIFY(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(!(permissions &
                      (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                       QFile::WriteOther | QFile::ExeOther | QFile::ExeOwner)));
        }
        QCOMPARE(raw.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        QCOMPARE(
            raw.value("SELECT value FROM StoreMetadata WHERE key = 'schemaVersion'").toString(),
            QStringLiteral("1.0.0"));
        // Ordering by rowid of sqlite_master gives the order in which the tables were created.
        QCOMPARE(raw.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
                 (QStringList{"StoreMetadata", "Participant", "Answers", "Answer"}));
        const QStringList columns = raw.column("SELECT name FROM pragma_table_info('Participant')");
        // Column 0 is pk, so mid(1, 3) starts at id. The count of 27 matches the Participant table
        // in firstSchema.
        QCOMPARE(columns.size(), 27);
        QCOMPARE(columns.mid(1, 3), (QStringList{"id", "name", "participantCode"}));
        QCOMPARE(columns.last(), QStringLiteral("questionnaire4"));
        QCOMPARE(raw.count("Participant"), 1);
    }

    void contextHoldsOneObjectPerRow() {
        TemporaryStore store;
        QVERIFY(store.container);
        ModelContext& context = store.context();
        Participant* first = addParticipant(context, "first");
        Participant* second = addParticipant(context, "second");
        QVERIFY(context.save().ok());
        // This leaves one pending insertion and one pending deletion in the context at the same
        // time, to check what fetchAll shows before saving.
        Participant* pending = addParticipant(context, "pending");
        context.remove(second);

        // Stored records in saving order, then pending insertions; pending deletions are gone.
        QCOMPARE(context.fetchAll<Participant>(), (QList<Participant*>{first, pending}));
        // Repeated fetches return the same pointers, not fresh copies.
        QCOMPARE(context.fetchAll<Participant>(), context.fetchAll<Participant>());
        // The removed record is marked deleted straight away, before any save.
        QVERIFY(second->isDeleted());
        QVERIFY(context.save().ok());
        QCOMPARE(context.fetchAll<Participant>(), (QList<Participant*>{first, pending}));

        // A second container over the same file has its own objects for the same rows.
        auto other = openStoreOrFail();
        // The second container is opened after the second save, so it sees both stored rows in
        // saving order.
        QVERIFY(other);
        const auto seen = other->mainContext()->fetchAll<Participant>();
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0] != first);
        QCOMPARE(seen[0]->id(), first->id());
        QCOMPARE(seen[1]->id(), pending->id());
    }

    // Every setter call emits its signal, even when the value is unchanged, but hasChanges only
    // turns true when a value really differs from what is stored.
    void everyWriteNotifiesButOnlyDifferencesAreSaved() {
        TemporaryStore store;
        QVERIFY(store.container);
        ModelContext& context = store.context();
        Participant* p = addParticipant(context, "Ada");
        QVERIFY(context.save().ok());
        QVERIFY(!context.hasChanges());

        QSignalSpy names(p, &Participant::nameChanged);
        QSignalSpy codes(p, &Participant::displayCodeChanged);
        // Writing back the stored name "Ada" emits nameChanged but leaves nothing to save.
        p->setName("Ada");
        QCOMPARE(names.size(), 1);
        QVERIFY(!context.hasChanges());
        p->setName("Bea");
        QCOMPARE(names.size(), 2);
        QVERIFY(context.hasChanges());
        // A change to the participant code is announced through displayCodeChanged.
        p->setParticipantCode("P1");
        QCOMPARE(codes.size(), 1);
        QVERIFY(context.save().ok());
        QVERIFY(!context.hasChanges());
    }

    // Reading a record announces no change and leaves nothing to save; its first real change is
    // written to its own row.
    void recordsReadFromTheFileHaveNothingToSave_data() {
        // For the answer set row the property is its id and the new value is a QUuid, so the later
        // comparison checks the set's id read back from the file.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("participant") << "participant" << QByteArray("name") << QVariant("Cleo");
        QTest::newRow("answer set")
            << "answer set" << QByteArray("id") << QVariant::fromValue(QUuid::createUuid());
        QTest::newRow("answer") << "answer" << QByteArray("questionText") << QVariant("Sleep?");
    }
    // Two participants each with a two-answer set give 2 participants, 2 sets and 4 answers, so
    // every kind has at least two records. The first record is changed and the second is kept as a
    // control that must stay untouched.
    void recordsReadFromTheFileHaveNothingToSave() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        TemporaryStore store;
        QVERIFY(store.container);
        for (const char* name : {"Ada", "Bea"}) {
            addParticipant(store.context(), name)->setQuestionnaire1(makeSet(2));
        }
        QVERIFY(store.context().save().ok());
        store.reopen();
        QVERIFY(store.container);

        ModelContext& context = store.context();
        // An unchanged revision after fetching shows that loading records from the file does not
        // count as a modification.
        const quint64 revision = context.revision();
        const QList<PersistentModel*> records = recordsOf(context, kind);
        QVERIFY(records.size() >= 2);
        QCOMPARE(context.revision(), revision);
        QVERIFY(!context.hasChanges());
        const QVariant untouched = records[1]->property(property);
        // QObject::setProperty returns true only for a declared writable property. Writing back
        // the value the record already holds must leave nothing to save.
        QVERIFY(records[0]->setProperty(property, records[0]->property(property)));
        QVERIFY(!context.hasChanges());
        QVERIFY(records[0]->setProperty(property, value));
        QVERIFY(context.hasChanges());
        QVERIFY(context.save().ok());

        store.reopen();
        QVERIFY(store.container);
        const QList<PersistentModel*> reread = recordsOf(store.context(), kind);
        // The lists are indexed by position again, which relies on fetchAll giving the same order
        // after reopening.
        QCOMPARE(reread.size(), records.size());
        QCOMPARE(reread[0]->property(property), value);
        QCOMPARE(reread[1]->property(property), untouched);
    }

    // Three ways to create a duplicate id: inserting a new participant with a taken id, re-keying
    // a saved participant, and linking a new set whose id another set already has.
    void uniqueIdIsRefusedAtSave_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("new participant") << "insert";
        QTest::newRow("re-keyed participant") << "rekey";
        QTest::newRow("answer set") << "set";
    }
    void uniqueIdIsRefusedAtSave() {
        QFETCH(QString, kind);
        TemporaryStore store;
        QVERIFY(store.container);
        ModelContext& context = store.context();
        Participant* ada = addParticipant(context, "Ada");
        Participant* bea = addParticipant(context, "Bea");
        Answers* set = makeSet(1);
        ada->setQuestionnaire1(set);
        QVERIFY(context.save().ok());

        QUuid takenId;
        Participant* offender = nullptr;
        Answers* offendingSet = nullptr;
        if (kind == "insert") {
            takenId = ada->id();
            offender = addParticipant(context, "Copy", takenId);
        } else if (kind == "rekey") {
            takenId = ada->id();
            offender = bea;
            // Bea takes Ada's id while Ada keeps it, so two rows would share one id.
            bea->setId(takenId);
        } else {
            takenId = set->id();
            // A new empty set with the existing set's id, brought into the context through Bea's
            // link.
            offendingSet = new Answers(takenId, {});
            bea->setQuestionnaire1(offendingSet);
        }
        const SaveResult result = context.save();
        QVERIFY(!result.ok());
        // The error text must name the clashing id in the form uppercaseUuidText gives and contain
        // "already has the id". The failed save must leave every change pending.
        QVERIFY2(result.error.contains(uppercaseUuidText(takenId)), qPrintable(result.error));
        QVERIFY2(result.error.contains("already has the id"), qPrintable(result.error));
        QVERIFY(context.hasChanges());

        // Giving the offender an id of its own lets the same changes through.
        if (offender != nullptr) {
            // Only the offending record gets a new id; all other pending changes are saved
            // unchanged.
            offender->setId(QUuid::createUuid());
        } else {
            offendingSet->setId(QUuid::createUuid());
        }
        QVERIFY(context.save().ok());
        RawStore raw(store.container->path());
        // The insert case adds a third participant row, and the set case adds a second Answers
        // row. The other cases keep 2 participants and 1 set.
        QCOMPARE(raw.count("Participant"), kind == "insert" ? 3 : 2);
        QCOMPARE(raw.count("Answers"), kind == "set" ? 2 : 1);
    }

    // One save may pass ids along: a record takes the id another gives up, or two swap theirs,
    // whatever order the records were changed in.
    void idsPassAlongInOneSave_data() {
        // Ada starts with x and Bea with z. Without the swap, Ada moves to y and Bea takes x. With
        // the swap, Ada takes z and Bea takes x.
        QTest::addColumn<bool>("swap");
        QTest::newRow("one takes the id the other gives up") << false;
        QTest::newRow("two swap their ids") << true;
    }
    void idsPassAlongInOneSave() {
        QFETCH(bool, swap);
        TemporaryStore store;
        QVERIFY(store.container);
        const QUuid x = QUuid::createUuid();
        const QUuid y = QUuid::createUuid();
        const QUuid z = QUuid::createUuid();
        {
            ModelContext& context = store.context();
            Participant* ada = addParticipant(context, "Ada", x);
            Participant* bea = addParticipant(context, "Bea", z);
            QVERIFY(context.save().ok());

            // Bea is changed first, so her row is written first.
            bea->setName("Bea Two");
            ada->setId(swap ? z : y);
            bea->setId(x);
            const SaveResult saved = context.save();
            QVERIFY2(saved.ok(), qPrintable(saved.error));
            QVERIFY(!context.hasChanges());
        }
        store.reopen();
        QVERIFY(store.container);
        QHash<QString, QUuid> ids;
        for (const Participant* p : store.context().fetchAll<Participant>()) {
            ids.insert(p->name(), p->id());
        }
        // Ids are keyed by name, so the check does not depend on the order in which the
        // participants come back.
        QCOMPARE(ids, (QHash<QString, QUuid>{{"Ada", swap ? z : y}, {"Bea Two", x}}));
    }

    // A save that fails must change neither the file nor the context. Once the cause is removed,
    // the same pending changes must save in full.
    void failedSaveKeepsContextAndFile() {
        TemporaryStore store;
        QVERIFY(store.container);
        ModelContext& context = store.context();
        Participant* ada = addParticipant(context, "Ada");
        Participant* gone = addParticipant(context, "Gone");
        gone->setQuestionnaire1(makeSet(2));
        QVERIFY(context.save().ok());

        // Mixes an update, a newly linked set, an insertion, a deletion and a duplicate id in one
        // save. The duplicate alone makes the whole save fail.
        ada->setName("Ada renamed");
        ada->setQuestionnaire3(makeSet(3));
        Participant* added = addParticipant(context, "Added");
        context.remove(gone);
        Participant* clash = addParticipant(context, "Clash", ada->id());
        QVERIFY(!context.save().ok());

        // The file is as it was.
        {
            RawStore raw(store.container->path());
            // The file still holds the state of the first save: Ada and Gone, Gone's one set and
            // its 2 answers.
            QCOMPARE(raw.column("SELECT name FROM Participant ORDER BY pk"),
                     (QStringList{"Ada", "Gone"}));
            QCOMPARE(raw.count("Answers"), 1);
            QCOMPARE(raw.count("Answer"), 2);
            QCOMPARE(raw.value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        }
        // The context still holds every change.
        QCOMPARE(ada->name(), QStringLiteral("Ada renamed"));
        QVERIFY(gone->isDeleted());
        // Gone is missing from the list because it is pending deletion. The pending insertions
        // follow Ada in the order they were added.
        QCOMPARE(context.fetchAll<Participant>(), (QList<Participant*>{ada, added, clash}));

        context.remove(clash);
        const SaveResult saved = context.save();
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        RawStore raw(store.container->path());
        QCOMPARE(raw.column("SELECT name FROM Participant ORDER BY pk"),
                 (QStringList{"Ada renamed", "Added"}));
        QCOMPARE(raw.count("Answers"), 1);
        // Gone's set and its 2 answers went with Gone, and Ada's new set brought 3 answers,
        // leaving 1 set and 3 answers.
        QCOMPARE(raw.count("Answer"), 3);
    }

    // Ada links three sets (q1 with 2 answers, q3 with 1, and "unlinked" with 4), and Bea links
    // one set with 1 answer. The unlinked set is detached before Ada is removed, so it must
    // outlive her as a set on its own.
    void deletingParticipantDeletesLinkedSetsOnly() {
        TemporaryStore store;
        QVERIFY(store.container);
        QUuid unlinkedId;
        {
            ModelContext& context = store.context();
            Participant* p = addParticipant(context, "Ada");
            Answers* q1 = makeSet(2);
            Answers* q3 = makeSet(1);
            Answers* unlinked = makeSet(4);
            unlinkedId = unlinked->id();
            p->setQuestionnaire1(q1);
            p->setQuestionnaire2(unlinked);
            p->setQuestionnaire3(q3);
            addParticipant(context, "Bea")->setQuestionnaire1(makeSet(1));
            QVERIFY(context.save().ok());

            p->setQuestionnaire2(nullptr);
            const QList<Answer*> q1Answers = q1->answers();
            context.remove(p);
            // Removing the participant marks its linked sets and their answers deleted at once,
            // before saving.
            QVERIFY(q1->isDeleted());
            QVERIFY(q3->isDeleted());
            QVERIFY(q1Answers[0]->isDeleted());
            QVERIFY(!unlinked->isDeleted());
            QVERIFY(context.save().ok());
        }
        store.reopen();
        QVERIFY(store.container);
        ModelContext& context = store.context();
        const auto sets = context.fetchAll<Answers>();
        // What remains is the unlinked set (4 answers) and Bea's set (1 answer), giving 2 sets and
        // 5 answers. The unlinked set comes first because it was saved before Bea's.
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets[0]->id(), unlinkedId);
        QCOMPARE(sets[0]->answers().size(), 4);
        QCOMPARE(context.fetchAll<Answer>().size(), 5);
        QCOMPARE(context.fetchAll<Participant>().size(), 1);
    }

    void deletingAnswerSetDeletesItsAnswersAndLinks() {
        TemporaryStore store;
        QVERIFY(store.container);
        ModelContext& context = store.context();
        Participant* p = addParticipant(context, "Ada");
        Answers* set = makeSet(3);
        p->setQuestionnaire1(set);
        QVERIFY(context.save().ok());
        QCOMPARE(context.fetchAll<Answer>().size(), 3);

        // Removing the set clears the participant's link straight away and emits
        // questionnaire1Changed once. After the save, the file keeps no answers, no set and a NULL
        // link column.
        QSignalSpy links(p, &Participant::questionnaire1Changed);
        context.remove(set);
        QCOMPARE(links.size(), 1);
        QVERIFY(!p->questionnaire1());
        QVERIFY(context.save().ok());
        QVERIFY(context.fetchAll<Answer>().isEmpty());
        RawStore raw(store.container->path());
        QCOMPARE(raw.count("Answer"), 0);
        QCOMPARE(raw.count("Answers"), 0);
        QVERIFY(raw.value("SELECT questionnaire1 FROM Participant").isNull());
    }

    void answersKeepTheirOrderWhenTheSetChanges() {
        TemporaryStore store;
        QVERIFY(store.container);
        {
            ModelContext& context = store.context();
            Answers* set = makeSet(3);
            context.insert(set);
            QVERIFY(context.save().ok());
            // Starting from answers 1, 2, 3: reversing gives 3, 2, 1, dropping the last removes
            // "1", and appending adds a new "4", which gives 3, 2, 4.
            QList<Answer*> answers = set->answers();
            std::reverse(answers.begin(), answers.end());
            answers.removeLast(); // answer "1" leaves the set but stays in the store
            answers.append(makeAnswer("4"));
            set->setAnswers(answers);
            QVERIFY(context.save().ok());
        }
        store.reopen();
        QVERIFY(store.container);
        const auto sets = store.context().fetchAll<Answers>();
        QCOMPARE(sets.size(), 1);
        QStringList ids;
        for (const Answer* answer : sets[0]->answers()) {
            ids.append(answer->id());
        }
        QCOMPARE(ids, (QStringList{"3", "2", "4"}));
        // Answer "1" left the set but was not removed, so its row remains and the store holds 4
        // answers.
        QCOMPARE(store.context().fetchAll<Answer>().size(), 4);
    }

    void filesOfAnotherKindAreRefused_data() {
        // Each row either writes a file that is not SQLite (an empty setup) or builds a database
        // that differs in its version or its columns. The error text must contain the given
        // phrase.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a database") << QStringList{} << "not a database";
        QTest::newRow("other schema version")
            << QStringList{"CREATE TABLE StoreMetadata (key TEXT PRIMARY KEY NOT NULL, value TEXT "
                           "NOT NULL)",
                           "INSERT INTO StoreMetadata VALUES ('schemaVersion', '2.0.0')"}
            << "schema version \"2.0.0\"";
        QTest::newRow("other columns")
            << QStringList{"CREATE TABLE StoreMetadata (key TEXT PRIMARY KEY NOT NULL, value TEXT "
                           "NOT NULL)",
                           "INSERT INTO StoreMetadata VALUES ('schemaVersion', '1.0.0')",
                           "CREATE TABLE Participant (pk INTEGER PRIMARY KEY, name TEXT)"}
            << "table Participant does not have the expected columns";
    }
    void filesOfAnotherKindAreRefused() {
        QFETCH(QStringList, setup);
        QFETCH(QString, error);
        TestEnvironment env;
        const QString path = env.root() + "/other.store";
        if (setup.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 4096 bytes of 'x' cannot be read as an SQLite header.
            file.write(QByteArray(4096, 'x'));
        } else {
            // The RawStore is scoped to this branch, so its connection is removed before the open
            // is tried.
            RawStore raw(path);
            for (const QString& sql : setup) {
                raw.value(sql);
            }
        }
        const auto opened = ModelContainer::open(path);
        QVERIFY(!opened.container);
        QVERIFY2(opened.error.contains(error), qPrintable(opened.error));
        // A refused open leaves no connection behind, and the RawStore above is already gone.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    // A set's two marks (not sent to Korvix, export pending) are stored and read back, whether
    // the set is reached through its participant or on its own.
    void answerSetMarksSurviveReopening_data() {
        // Each of the four mark combinations is run twice, once reaching the set through its
        // participant and once on its own, for 8 rows in all.
        QTest::addColumn<bool>("notSent");
        QTest::addColumn<bool>("exportPending");
        QTest::addColumn<bool>("throughParticipant");
        for (const bool through : {true, false}) {
            const QByteArray way = through ? "through its participant, " : "on its own, ";
            QTest::newRow(way + "neither") << false << false << through;
            QTest::newRow(way + "not sent") << true << false << through;
            QTest::newRow(way + "export pending") << false << true << through;
            QTest::newRow(way + "both") << true << true << through;
        }
    }
    void answerSetMarksSurviveReopening() {
        QFETCH(bool, notSent);
        QFETCH(bool, exportPending);
        QFETCH(bool, throughParticipant);
        TemporaryStore store;
        QVERIFY(store.container);
        Participant* ada = addParticipant(store.context(), "Ada");
        auto* set = makeSet(2);
        ada->setQuestionnaire1(set);
        QVERIFY(store.context().save().ok());
        // Changed on a saved set: the change is what the next save writes.
        set->setNotSentToKorvix(notSent);
        set->setExportPending(exportPending);
        // After the save both marks read false, so only setting one of them to true leaves
        // something to save.
        QCOMPARE(store.context().hasChanges(), notSent || exportPending);
        QVERIFY(store.context().save().ok());
        {
            RawStore raw(ModelContainer::defaultStorePath());
            // The marks are stored as integers, 0 or 1.
            QCOMPARE(raw.value("SELECT notSentToKorvix FROM Answers").toInt(), int(notSent));
            QCOMPARE(raw.value("SELECT exportPending FROM Answers").toInt(), int(exportPending));
        }
        store.reopen();
        // The start's look for exports left to write reads the file alone.
        QCOMPARE(store.context().hasStoredPendingAnswerExport(), exportPending);
        const Answers* read =
            throughParticipant ? store.context().fetchAll<Participant>().first()->questionnaire1()
                               : store.context().fetchAll<Answers>().first();
        QVERIFY(read);
        QCOMPARE(read->notSentToKorvix(), notSent);
        QCOMPARE(read->exportPending(), exportPending);
        QCOMPARE(read->answers().size(), 2);
        // Loading a set with its marks must not count as a change.
        QVERIFY(!store.context().hasChanges());
    }

    // A store file written before the marks existed opens as it is: its rows are all there, the
    // missing columns are added, and its sets count as sent and exported. Reopened, it stays.
    void storeFromBeforeTheMarksOpensWithItsRows() {
        // Builds the store by hand in the earlier layout with one set holding one answer, and one
        // participant linked to that set through questionnaire1, before the container ever opens
        // it.
        TestEnvironment env;
        const QString path = ModelContainer::defaultStorePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QString setId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString participantId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            RawStore raw(path);
            for (const QString& sql : firstSchema()) {
                QVERIFY2(raw.run(sql), qPrintable(sql));
            }
            QVERIFY(raw.run("INSERT INTO Answers (pk, id) VALUES (1, '" + setId + "')"));
            QVERIFY(raw.run("INSERT INTO Answer (id, questionText, answer, answersPk, position) "
                            "VALUES ('a', 'Mood?', 'Good', 1, 0)"));
            QVERIFY(raw.run("INSERT INTO Participant (id, name, colorRed, colorGreen, colorBlue, "
                            "colorOpacity, currentPhase, deviceID, questionnaire1) VALUES ('" +
                            participantId + "', 'Ada', 0, 0.5, 1, 1, 'preparation', 3, 1)"));
        }
        // Opens the store twice. The first opening adds the missing columns, and the second must
        // read the now-current file the same way. opened goes out of scope at the end of each
        // pass, closing that container before the next one opens.
        for (int opening = 1; opening <= 2; ++opening) {
            auto opened = ModelContainer::open(path);
            QVERIFY2(opened.container, qPrintable(opened.error));
            ModelContext& context = *opened.container->mainContext();
            const auto participants = context.fetchAll<Participant>();
            QCOMPARE(participants.size(), 1);
            QCOMPARE(participants[0]->name(), QStringLiteral("Ada"));
            QCOMPARE(participants[0]->deviceID(), std::optional<qint64>(3));
            const Answers* set = participants[0]->questionnaire1();
            QVERIFY(set);
            QCOMPARE(set->id(), QUuid::fromString(setId));
            QCOMPARE(set->answers().size(), 1);
            QCOMPARE(set->answers()[0]->answer(), std::optional<QString>("Good"));
            QVERIFY(!set->notSentToKorvix());
            QVERIFY(!set->exportPending());
            // With the marks defaulting to not set, the participant has no unsent questionnaire
            // slots.
            QVERIFY(participants[0]->unsentQuestionnaireSlots().isEmpty());
            QVERIFY(!context.hasChanges());
        }
        RawStore raw(path);
        // The added columns come after the original pk and id.
        QCOMPARE(raw.column("SELECT name FROM pragma_table_info('Answers')"),
                 (QStringList{"pk", "id", "notSentToKorvix", "exportPending"}));
        QCOMPARE(
            raw.value("SELECT value FROM StoreMetadata WHERE key = 'schemaVersion'").toString(),
            QStringLiteral("1.0.0"));
        // Nothing was moved aside or added beside the store.
        QCOMPARE(QDir(QFileInfo(path).absolutePath())
                     .entryList(QStringList{"default.store-backup*"}, QDir::AllEntries),
                 QStringList{});
    }

    void closingRemovesTheConnection() {
        TemporaryStore store;
        QVERIFY(store.container);
        addParticipant(store.context(), "Ada");
        QVERIFY(store.context().save().ok());
        // The fetch runs before counting, so the container's connection is in use when the count
        // of one is taken.
        store.context().fetchAll<Participant>();
        QCOMPARE(QSqlDatabase::connectionNames().size(), 1);
        // Destroying the container removes its only connection.
        store.container.reset();
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        // Closing the last connection folds the journal back into the file.
        QVERIFY(!QFile::exists(ModelContainer::defaultStorePath() + "-wal"));
    }
};

// Runs the tests with a core application and no GUI. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestModelStore)
#include "tst_modelstore.moc"
