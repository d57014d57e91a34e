// Questionnaire status reports: numbered per report key past every number taken before (also by
// an earlier runner), sent as given, and still sent when their runner is gone.
#include "KorvixServiceDouble.h"
#include "TestEnvironment.h"
#include "workflows/QuestionnaireStatusReports.h"
#include "workflows/QuestionnaireStatusSequence.h"

#include <QtTest>
#include <memory>

namespace {

// The report is in progress with one answered question "a". It is numbered under device and slot,
// for example "4-q1".
QuestionnaireStatusReport report(qint64 deviceId, const QString& slot) {
    QuestionnaireStatusReport r;
    r.deviceId = deviceId;
    r.slot = slot;
    r.participantId = QStringLiteral("P");
    r.state = QStringLiteral("in_progress");
    r.answeredQuestionIds = {QStringLiteral("a")};
    r.lastQuestionId = QStringLiteral("a");
    return r;
}

} // namespace

class TestQuestionnaireStatusReports : public QObject {
    Q_OBJECT
private slots:
    // Each row lists the device, the slot and the expected number for each send. On device 4,
    // slots q1, q2, q1 get 1, 1, 2 because q2 counts apart from q1.
    void reportsAreNumberedPerKey_data() {
        QTest::addColumn<QList<qint64>>("devices");
        QTest::addColumn<QStringList>("slotTexts");
        QTest::addColumn<QList<qint64>>("sequences");

        QTest::newRow("one key counts up")
            << QList<qint64>{4, 4, 4} << QStringList{"q1", "q1", "q1"} << QList<qint64>{1, 2, 3};
        QTest::newRow("another slot has its own numbers")
            << QList<qint64>{4, 4, 4} << QStringList{"q1", "q2", "q1"} << QList<qint64>{1, 1, 2};
        QTest::newRow("another device has its own numbers")
            << QList<qint64>{4, 9, 9} << QStringList{"q0", "q0", "q0"} << QList<qint64>{1, 1, 2};
    }

    void reportsAreNumberedPerKey() {
        QFETCH(QList<qint64>, devices);
        QFETCH(QStringList, slotTexts);
        QFETCH(QList<qint64>, sequences);

        // The environment is created first in each test, so it is destroyed after the reports and
        // the service made later.
        TestEnvironment environment;
        KorvixServiceDouble service;
        service.questionnaireStatus.answer = true;
        QuestionnaireStatusReports reports;
        reports.setKorvixService(&service);
        for (qsizetype i = 0; i < devices.size(); ++i) {
            reports.send(report(devices[i], slotTexts[i]));
        }
        QCOMPARE(service.questionnaireStatus.calls.size(), devices.size());
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const auto& call = service.questionnaireStatus.calls[i];
            QCOMPARE(call.deviceId, devices[i]);
            QCOMPARE(call.slot, slotTexts[i]);
            QCOMPARE(call.sequence, sequences[i]);
            QCOMPARE(call.answeredQuestionIds, QStringList{"a"});
        }
        // The key is the device number, a hyphen and the slot; device 9 with "q0" gives "9-q0".
        // sequences() holds the last number used under it.
        const QString lastKey = QString::number(devices.last()) + "-" + slotTexts.last();
        QCOMPARE(reports.sequences().value(lastKey), sequences.last());
    }

    void numbersGoOnFromEarlierRunners() {
        TestEnvironment environment;
        KorvixServiceDouble service;
        service.questionnaireStatus.answer = true;
        // Two numbers are taken under "4-q2" outside any reports object, so this runner's first
        // report is numbered 3.
        questionnaireStatusSequence::take(QStringLiteral("4-q2"));
        questionnaireStatusSequence::take(QStringLiteral("4-q2"));

        QuestionnaireStatusReports reports;
        reports.setKorvixService(&service);
        QuestionnaireStatusReport closing = report(4, "q2");
        // The failed state, error code and message reach the service as given.
        closing.state = QStringLiteral("failed");
        closing.errorCode = QStringLiteral("questionnaire_home");
        closing.errorMessage = QStringLiteral("closed");
        reports.send(closing);
        const auto& call = service.questionnaireStatus.calls.constFirst();
        QCOMPARE(call.sequence, 3);
        QCOMPARE(call.errorCode, std::optional<QString>("questionnaire_home"));
        QCOMPARE(call.errorMessage, std::optional<QString>("closed"));

        // A number a submission took is this runner's last one too.
        reports.recordSequence(QStringLiteral("4-q2"), 7);
        QCOMPARE(reports.sequences().value("4-q2"), 7);
    }

    void aReportOutlivesItsRunner() {
        TestEnvironment environment;
        KorvixServiceDouble service;
        // The call is held so the report is still out when its reports object is destroyed.
        service.questionnaireStatus.holds = true;
        auto reports = std::make_unique<QuestionnaireStatusReports>();
        reports->setKorvixService(&service);
        reports->send(report(4, "q1"));
        reports.reset();
        // Releasing after the owner is gone still delivers exactly one call.
        service.questionnaireStatus.release();
        QCOMPARE(service.questionnaireStatus.calls.size(), 1);

        // Without a service nothing is sent, but the number is taken.
        QuestionnaireStatusReports alone;
        alone.send(report(4, "q1"));
        QCOMPARE(service.questionnaireStatus.calls.size(), 1);
        QCOMPARE(alone.sequences().value("4-q1"), 2);
    }
};

QTEST_GUILESS_MAIN(TestQuestionnaireStatusReports)
#include "tst_questionnairestatusreports.moc"
