#include "participants/ParticipantDeletion.h"

#include <QCoroTask>
#include <QTest>

// The deletion through Korvix without a service: nothing is asked and nothing is deleted.
class TestParticipantDeletion : public QObject {
    Q_OBJECT

private slots:
    void withoutAServiceNothingIsClearedOrDeleted() {
        const bool cleared = QCoro::waitFor(
            participantDeletion::deleteThroughKorvix(nullptr, 7, nullptr, nullptr, std::nullopt));
        QVERIFY(!cleared);
    }
};

QTEST_GUILESS_MAIN(TestParticipantDeletion)
#include "tst_participantdeletion.moc"
