// The answer export file: its bytes against a fixture, its folder and name for the folder rule's
// cases, the permissions of what it creates, the intake writing nothing, and a failed write.
#include "FullDisk.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "platform/AppPaths.h"
#include "runner/QuestionnaireExporter.h"
#include "store/Answers.h"
#include "store/Participant.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <time.h>

// Registers both types with Qt's meta-type system, which QTest::addColumn and QFETCH need before
// folderAndFileNames_data and the slot-typed columns can carry them.
Q_DECLARE_METATYPE(QuestionnaireSlot)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// 2025-03-03 13:05:09.400 UTC, 14:05:09 in Amsterdam.
constexpr qint64 exportMs = 1'741'007'109'400;

// Builds an unstored participant named "Ann" with the blue colour and a fresh UUID, then sets the
// participant code. Only the code matters to the exporter's folder rule, so the other fields stay
// fixed. The unique_ptr keeps it alive for the whole test, and the exporter only receives the raw
// pointer.
std::unique_ptr<Participant> participantWithCode(const std::optional<QString>& code) {
    auto participant = std::make_unique<Participant>(QUuid::createUuid(), QStringLiteral("Ann"),
                                                     Participant::blue(), std::nullopt);
    participant->setParticipantCode(code);
    return participant;
}

// Builds an answer row that has only its id, question text and answer. The three middle fields are
// left empty, so the fixture file depends only on these three values for each row.
Answer* row(const QString& id, const QString& text, const std::optional<QString>& answer) {
    return new Answer(id, text, std::nullopt, std::nullopt, std::nullopt, answer);
}

// Yields an empty array when the file cannot be opened. A missing export therefore fails the
// fixture comparison instead of aborting the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file-type
// bits. A regular file with st_mode 0100600 yields 0600. A failed stat yields -1, which never
// equals an expected mode, so a missing path fails the check.
int modeBits(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The single folder under the documents directory that every export goes beneath;
// intakeWritesNothing checks that it is never even created.
QString exportRoot() {
    return QDir(AppPaths::documents()).filePath(QStringLiteral("KorvixVantaline"));
}

} // namespace

class QuestionnaireExporterTest : public QObject {
    Q_OBJECT

private slots:
    // This runs before any test slot. tzset makes the C library reread TZ, so the exporter's local
    // file-name time comes out as 14-05-09 while completedAt stays 13:05:09Z.
    void initTestCase() {
        // The file name's date and time are local; this zone makes them differ from UTC.
        qputenv("TZ", "Europe/Amsterdam");
        tzset();
    }

    // The participant code " P-07 " is trimmed to "P-07" for both the folder and the file-name
    // prefix. The rows cover a repeated id ("R"), a null answer, quotes with a newline, and
    // non-ASCII text, so the byte comparison pins down escaping, row order and UTF-8 output at
    // once.
    void fileMatchesTheFixture() {
        TestEnvironment environment;
        ManualClock clock(exportMs);
        ScopedClock scoped(&clock);
        auto participant = participantWithCode(QStringLiteral(" P-07 "));
        Answers answers(QUuid::createUuid(),
                        {row("q2", "Two?", "2"), row("MAJOR_STRESSOR_INT", "Major stressor?", {}),
                         row("b_q", "Path A/B?", "a/b \"quoted\"\nnext line"),
                         row("R", "Repeated, first row?", "first"), row("q10", "Ten?", "10"),
                         row("HAIR_SAMPLE_YN", "Hair sample?", QString::fromUtf8("Ja – zoë")),
                         row("R", "Repeated, second row?", "second")});
        QuestionnaireExporter::exportAnswers(&answers, QuestionnaireSlot::q2, participant.get());

        const QString folder = QDir(exportRoot()).filePath("P-07");
        const QString path = QDir(folder).filePath("P-07_2025-03-03_14-05-09_q2.json");
        QCOMPARE(readAll(path), readFixture("questionnaires/export_q2.json"));
        // Hidden is included so that a dot-named temporary file left behind by the write would
        // also show up and break the single-entry list.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"P-07_2025-03-03_14-05-09_q2.json"});
        // The file is readable by its owner only (0600), and both the export root and the
        // participant folder are 0700, so answers never become group or world readable.
        QCOMPARE(modeBits(path), 0600);
        QCOMPARE(modeBits(exportRoot()), 0700);
        QCOMPARE(modeBits(folder), 0700);

        // The same second again replaces the file.
        answers.setAnswers({row("a", "Only?", "now")});
        // The clock has not moved, so the name is the same. The new content replaces the old file,
        // and the folder still holds exactly one file.
        QuestionnaireExporter::exportAnswers(&answers, QuestionnaireSlot::q2, participant.get());
        QVERIFY(readAll(path).contains("\"Only?\""));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Worked cases of the folder rule. "A/B c" becomes "A_B_c", with each separator or blank
    // turned into "_". " P 01 \n" is trimmed first and then gives "P_01". A code made only of
    // separators or blanks falls back to "participant", while an absent code gives "no_PPID".
    // "../../etc" keeps only "etc", so the folder can never leave the root. The emoji's place
    // becomes "_" while the other scripts stay.
    void folderAndFileNames_data() {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("folder");
        QTest::newRow("no code") << std::optional<QString>() << "no_PPID";
        QTest::newRow("kept as it is") << std::optional<QString>("P-07") << "P-07";
        QTest::newRow("separators") << std::optional<QString>("A/B c") << "A_B_c";
        QTest::newRow("trimmed first") << std::optional<QString>(" P 01 \n") << "P_01";
        QTest::newRow("only separators") << std::optional<QString>("***") << "participant";
        QTest::newRow("only blanks") << std::optional<QString>("  \t") << "participant";
        QTest::newRow("path climbing") << std::optional<QString>("../../etc") << "etc";
        QTest::newRow("other scripts kept, emoji dropped")
            << std::optional<QString>(QString::fromUtf8("Zoë-Жан😀7"))
            << QString::fromUtf8("Zoë-Жан_7");
    }

    // Checks that exportDirectory names the same folder exportAnswers really writes into. The
    // directory listing must then hold just that one folder, with no stray intermediate folders.
    void folderAndFileNames() {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, folder);
        TestEnvironment environment;
        ManualClock clock(exportMs);
        ScopedClock scoped(&clock);
        auto participant = participantWithCode(code);
        QCOMPARE(QuestionnaireExporter::exportDirectory(participant.get()),
                 QDir(exportRoot()).filePath(folder));
        // An answer set with no rows still produces a file; this test checks the document's exact
        // bytes further down.
        Answers answers(QUuid::createUuid(), {});
        QuestionnaireExporter::exportAnswers(&answers, QuestionnaireSlot::q1, participant.get());
        QCOMPARE(QDir(exportRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{folder});
        // The file name is the folder name, then the local date and time to the second, then the
        // slot's raw value, for example "P_01_…_14-05-09_q1.json".
        const QString file = folder + "_2025-03-03_14-05-09_q1.json";
        // An empty set: an empty list, in the encoder's form.
        QCOMPARE(readAll(QDir(QDir(exportRoot()).filePath(folder)).filePath(file)),
                 QByteArray("{\n  \"answers\" : [\n\n  ],\n  \"completedAt\" : "
                            "\"2025-03-03T13:05:09Z\",\n  \"session\" : \"Session 1 ") +
                     QString::fromUtf8("–").toUtf8() + " Pre-session (Long Questionnaire)\"\n}");
    }

    void sessionTitles_data() {
        QTest::addColumn<QuestionnaireSlot>("slot");
        QTest::addColumn<QString>("title");
        QTest::newRow("q1") << QuestionnaireSlot::q1
                            << QString::fromUtf8("Session 1 – Pre-session (Long Questionnaire)");
        QTest::newRow("q2") << QuestionnaireSlot::q2
                            << QString::fromUtf8(
                                   "Session 2 – Post-presentation (Short Questionnaire)");
        QTest::newRow("q3") << QuestionnaireSlot::q3
                            << QString::fromUtf8(
                                   "Session 3 – Post-recovery (Short + Recovery Questionnaire)");
    }

    // sessionTitle maps each slot to the exact text that goes into the export's "session" key; q0
    // has no title row here because the intake is never exported.
    void sessionTitles() {
        QFETCH(QuestionnaireSlot, slot);
        QFETCH(QString, title);
        QCOMPARE(QuestionnaireExporter::sessionTitle(slot), title);
    }

    // No clock is installed because nothing may be written for the intake slot. Even the export
    // root folder must stay absent.
    void intakeWritesNothing() {
        TestEnvironment environment;
        auto participant = participantWithCode(QStringLiteral("P-07"));
        Answers answers(QUuid::createUuid(), {row("a", "A?", "x")});
        QuestionnaireExporter::exportAnswers(&answers, QuestionnaireSlot::q0, participant.get());
        QVERIFY(!QFileInfo::exists(exportRoot()));
    }

    void failedWriteLeavesNoPartialFile() {
        TestEnvironment environment;
        ManualClock clock(exportMs);
        ScopedClock scoped(&clock);
        auto participant = participantWithCode(QStringLiteral("P-07"));
        // A folder where the file should go: the rename at the end cannot replace it.
        const QString folder = QDir(exportRoot()).filePath("P-07");
        // mkpath creates a directory that has the exact name of the export file. The write is then
        // made to fail on purpose, at its last step.
        QVERIFY(QDir().mkpath(QDir(folder).filePath("P-07_2025-03-03_14-05-09_q3.json")));
        Answers answers(QUuid::createUuid(), {row("a", "A?", "x")});
        // QTest::ignoreMessage also makes the test fail if no warning matching the pattern is
        // logged, so the failed write must be reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Answer export not written: .+"));
        QuestionnaireExporter::exportAnswers(&answers, QuestionnaireSlot::q3, participant.get());
        // The folder must still hold only the blocking directory. No temporary file or
        // half-written copy may be left next to it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"P-07_2025-03-03_14-05-09_q3.json"});
    }

    // Repeats the failed-write check on a real, tiny, full filesystem. The test is skipped when
    // FullDisk cannot set one up.
    void fullDiskIsLoggedAndLeavesNoFile() {
        FullDisk disk;
        if (!disk.isReady()) {
            QSKIP("no tiny filesystem can be mounted here (needs root and a mount namespace)");
        }
        TestEnvironment environment;
        // Moves the app's paths onto the tiny disk, so the export folder built below resolves
        // inside it.
        AppPaths::useRoot(disk.path());
        ManualClock clock(exportMs);
        ScopedClock scoped(&clock);
        auto participant = participantWithCode(QStringLiteral("P-07"));
        const QString folder = QDir(disk.path()).filePath("Documents/KorvixVantaline/P-07");
        // The participant folder is created before the disk is filled. Only writing the file
        // itself can then run out of space.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(disk.fill());
        Answers answers(QUuid::createUuid(), {row("a", "A?", "x")});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Answer export not written: .+"));
        QuestionnaireExporter::exportAnswers(&answers, QuestionnaireSlot::q3, participant.get());
        // After the out-of-space failure the folder is empty: the exporter removes whatever
        // partial file it had started.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

// Runs the tests with a QCoreApplication, since no widgets or GUI are needed.
QTEST_GUILESS_MAIN(QuestionnaireExporterTest)
#include "tst_questionnaireexporter.moc"
