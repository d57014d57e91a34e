// Korvix's words that the app acts on, read as enums: the recording agreement and the study-info
// provisioning word. Unknown words are kept, never refused.

#include "JsonText.h"
#include "protocol/KorvixRecordingStatus.h"
#include "protocol/KorvixStudyInfoReadiness.h"
#include "protocol/RecordingAgreement.h"
#include "protocol/StudyInfoProvisioningStatus.h"

#include <QtTest>

// Registering these two types lets `QTest::addColumn` and `QFETCH` carry a Verdict and an optional
// provisioning status; without it the data tables below would not compile.
Q_DECLARE_METATYPE(RecordingAgreement::Verdict)
Q_DECLARE_METATYPE(std::optional<StudyInfoProvisioningStatus>)

class TestWireWords : public QObject {
    Q_OBJECT
private slots:
    // Only the three exact lowercase words map to a verdict. A different word, another letter
    // case, a leading space and the empty word all fall to unknown, so the reading neither trims
    // nor folds case.
    void readsTheAgreementLeniently_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<RecordingAgreement::Verdict>("verdict");
        using V = RecordingAgreement::Verdict;
        QTest::newRow("confirmed") << "confirmed" << V::confirmed;
        QTest::newRow("pending") << "pending" << V::pending;
        QTest::newRow("rejected") << "rejected" << V::rejected;
        QTest::newRow("another word") << "agree" << V::unknown;
        QTest::newRow("other letter case") << "Confirmed" << V::unknown;
        QTest::newRow("padded") << " pending" << V::unknown;
        QTest::newRow("empty") << "" << V::unknown;
    }
    void readsTheAgreementLeniently() {
        QFETCH(QString, word);
        QFETCH(RecordingAgreement::Verdict, verdict);
        // The other four fields are filled so the message decodes whatever the agreement word is.
        // The word is spliced in unescaped, which keeps the JSON valid only because no row's word
        // holds a quote or a backslash.
        const Decoded<KorvixRecordingStatus> status = decodeJson<KorvixRecordingStatus>(
            QByteArray("{\"status\":\"idle\",\"acquiring\":false,\"sd_ok\":true,\"stale\":false,"
                       "\"agreement\":\"") +
            word.toUtf8() + "\"}");
        // On a failed decode the decoder's own error text is printed with the failure.
        QVERIFY2(status.ok(), qPrintable(status.error()));
        // The agreement is present for every row, the empty and unknown words included, so an
        // unknown word never makes the field absent.
        QVERIFY(status->agreement);
        QCOMPARE(status->agreement->verdict(), verdict);
        QCOMPARE(status->agreement->word(), word); // kept as it came
    }

    // Equality goes by the word, not by the verdict: "agree" and "mismatch" both read as unknown
    // yet compare unequal.
    void agreementsCompareByTheirWords() {
        QCOMPARE(RecordingAgreement(QStringLiteral("agree")),
                 RecordingAgreement(QStringLiteral("agree")));
        // Two unknown words are still two different states.
        QVERIFY(!(RecordingAgreement(QStringLiteral("agree")) ==
                  RecordingAgreement(QStringLiteral("mismatch"))));
    }

    void anAgreementThatIsNoTextIsRefused() {
        // A boolean where the agreement belongs fails the whole decode, while a quoted word of any
        // content decodes.
        QVERIFY(!decodeJson<RecordingAgreement>(jsonText("true")).ok());
        QVERIFY(decodeJson<RecordingAgreement>(jsonText("'anything'")).ok());
    }

    // `exact` is what the store field's reader and `fromWord` give; `trimmed` is `fromRawText`,
    // which alone drops surrounding whitespace. So " sending\n" is no status exactly but sending
    // once trimmed. Neither reading folds case, the word "unknown" maps to no status, and a blank
    // word is none either way.
    void readsTheProvisioningWordExactly_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<std::optional<StudyInfoProvisioningStatus>>("exact");
        QTest::addColumn<std::optional<StudyInfoProvisioningStatus>>("trimmed");
        using S = StudyInfoProvisioningStatus;
        // The empty optional stands for "no status" in the rows below.
        const std::optional<S> none;
        QTest::newRow("ready_to_send")
            << "ready_to_send" << std::optional(S::readyToSend) << std::optional(S::readyToSend);
        QTest::newRow("sending") << "sending" << std::optional(S::sending)
                                 << std::optional(S::sending);
        QTest::newRow("padded: only the mirror's reading trims")
            << " sending\n"
            << none << std::optional(S::sending);
        QTest::newRow("other letter case") << "Sending" << none << none;
        QTest::newRow("the reader's default") << "unknown" << none << none;
        QTest::newRow("blank") << "  " << none << none;
    }
    void readsTheProvisioningWordExactly() {
        QFETCH(QString, word);
        QFETCH(std::optional<StudyInfoProvisioningStatus>, exact);
        QFETCH(std::optional<StudyInfoProvisioningStatus>, trimmed);
        KorvixStudyInfoReadiness readiness;
        // Only the raw word is set on a default readiness, so `provisioning()` is read from that
        // word alone.
        readiness.provisioningStatus = word;
        QCOMPARE(readiness.provisioning(), exact);
        // The store reader and `fromWord` must agree for every row.
        QCOMPARE(studyInfoProvisioningStatus::fromWord(word), exact);
        QCOMPARE(studyInfoProvisioningStatus::fromRawText(word), trimmed);
        // The word itself is kept as it came.
        QCOMPARE(readiness.provisioningStatus, word);
    }
};

QTEST_GUILESS_MAIN(TestWireWords)
#include "tst_wirewords.moc"
