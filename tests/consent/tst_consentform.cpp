// The consent form's controller: the tick rule, the e-mail rule and its error line, the order of
// the checks behind "Done", what a passing submit saves and hands to the mail app, and what each
// mail outcome leads to.
#include "MailStandIn.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "consent/ConsentItem.h"
#include "consent/InformedConsentController.h"
#include "consent/SignedConsentFile.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

using Answer = InformedConsentController::Answer;

// One stroke through three points. The filled-in form in fillIn passes every check with it, so
// this is enough for the form to count as signed.
SignatureDrawing aSignature() {
    return SignatureDrawing({{QPointF(20, 40), QPointF(60, 20), QPointF(120, 70)}});
}

// Every statement Yes, a name, an address and a signature: the form passes every check.
void fillIn(InformedConsentController& form) {
    // Each statement is tapped Yes exactly once. That ticks Yes only because a new form starts
    // with no answers. On a statement already ticked Yes, the same tap would clear the answer (see
    // toggleRule).
    for (const ConsentItem& item : consentItems()) {
        form.toggleConsentAnswer(item.id, Answer::Yes);
    }
    form.setFullName(QStringLiteral("Ada Lovelace"));
    form.setEmail(QStringLiteral("ada@example.org"));
    form.setSignatureDrawing(aSignature());
}

// Lists only plain files in the signed consent folder, not subfolders. The tests expect the list
// to be empty at the start of each test. They use its contents or its size to tell whether, and
// under what name, a submit saved a PDF.
QStringList consentFormFiles() {
    return QDir(signedConsentFile::folder()).entryList(QDir::Files);
}

} // namespace

using Spoil = std::function<void(InformedConsentController&)>;
// Registers the callable type so QTest data columns can carry it. Each validationOrder row can
// then hold a lambda that spoils an otherwise complete form in its own way.
Q_DECLARE_METATYPE(Spoil)

class TestConsentForm : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_environment;
    // The tests compare the form's consent date with this clock's nowMs(). A controller built
    // during a test therefore reads its time from the clock created in init.
    std::unique_ptr<SharedManualClock> m_clock;

private slots:
    // QTest calls this before every test function, so each test starts from a new environment and
    // a clock frozen at the same moment. The saved file name 16122026_140509 in
    // passingSubmitSavesAndHandsOver comes from this time.
    void init() {
        m_environment = std::make_unique<TestEnvironment>();
        // 16 December 2026, 14:05:09 local time.
        m_clock = std::make_unique<SharedManualClock>(
            QDateTime(QDate(2026, 12, 16), QTime(14, 5, 9)).toMSecsSinceEpoch());
    }
    // Runs after every test function. It releases the clock before the environment, the reverse of
    // the order init created them.
    void cleanup() {
        m_clock.reset();
        m_environment.reset();
    }

    void startsEmptyAtItsOpeningMoment() {
        InformedConsentController form;
        // The consent date is taken once, when the form is built, so it equals the clock's time at
        // that moment.
        QCOMPARE(form.consentDate().toMSecsSinceEpoch(), m_clock->nowMs());
        QVERIFY(form.checkedItems().isEmpty());
        QVERIFY(form.declinedItems().isEmpty());
        QVERIFY(!form.hasSignature());
        QVERIFY(!form.isFormComplete());
        QVERIFY(!form.showsEmailError());
        // Five statements. Their ids 0 to 4 are the ones the other tests tap.
        QCOMPARE(form.consentItemList().size(), 5);
        m_clock->advance(std::chrono::minutes(5));
        // After the clock moves 5 minutes (300000 ms), the date still lies 300000 ms before now.
        // The form does not follow the clock after it is built.
        QCOMPARE(form.consentDate().toMSecsSinceEpoch(), m_clock->nowMs() - 5 * 60 * 1000);
    }

    // Taps on one statement, in order, and the sets they leave.
    void toggleRule_data() {
        // One row per sequence of taps on statement 2, with the Yes and No sets expected
        // afterwards.
        QTest::addColumn<QList<Answer>>("taps");
        QTest::addColumn<bool>("isYes");
        QTest::addColumn<bool>("isNo");
        QTest::newRow("yes") << QList<Answer>{Answer::Yes} << true << false;
        QTest::newRow("no") << QList<Answer>{Answer::No} << false << true;
        QTest::newRow("yes twice unanswers")
            << QList<Answer>{Answer::Yes, Answer::Yes} << false << false;
        QTest::newRow("no twice unanswers")
            << QList<Answer>{Answer::No, Answer::No} << false << false;
        QTest::newRow("no after yes moves the tick")
            << QList<Answer>{Answer::Yes, Answer::No} << false << true;
        QTest::newRow("yes after no moves the tick")
            << QList<Answer>{Answer::No, Answer::Yes} << true << false;
        // Yes ticks the statement, the first No moves the tick to No, and the second No taps the
        // current answer again, which clears it.
        QTest::newRow("yes, no, no leaves it unanswered")
            << QList<Answer>{Answer::Yes, Answer::No, Answer::No} << false << false;
    }
    void toggleRule() {
        QFETCH(QList<Answer>, taps);
        QFETCH(bool, isYes);
        QFETCH(bool, isNo);
        InformedConsentController form;
        // Counts answersChanged. The check below expects one signal per tap, including the taps
        // that clear the answer.
        QSignalSpy changes(&form, &InformedConsentController::answersChanged);
        for (Answer tap : taps) {
            // Every row taps the same statement, id 2. The last check can then confirm that no
            // other statement gained an answer.
            form.toggleConsentAnswer(2, tap);
        }
        QCOMPARE(form.checkedItems().contains(2), isYes);
        QCOMPARE(form.declinedItems().contains(2), isNo);
        QCOMPARE(changes.count(), taps.size());
        // The other statements are untouched.
        QCOMPARE(form.checkedItems().size() + form.declinedItems().size(), int(isYes || isNo));
    }

    // Rows of addresses and whether the plain e-mail rule accepts them. Blanks around the address
    // are trimmed first. Blanks or tabs inside it, a second at sign, or a missing part before the
    // at sign or after the last dot all fail.
    void emailRule_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("isValid");
        QTest::newRow("shortest") << "a@b.c" << true;
        QTest::newRow("ordinary") << "ada.lovelace@example.org" << true;
        QTest::newRow("blanks around are trimmed") << "  a@b.c \n" << true;
        // Doubled dots in the domain still pass, so the rule does not check each label between
        // dots.
        QTest::newRow("dots around the dot") << "a@b..c" << true;
        QTest::newRow("plus and hyphen") << "a+b-c@d-e.fg" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no dot after the at sign") << "a@bc" << false;
        QTest::newRow("blank inside") << "a b@c.d" << false;
        QTest::newRow("two at signs") << "a@b@c.d" << false;
        QTest::newRow("nothing before the at sign") << "@b.c" << false;
        QTest::newRow("nothing after the dot") << "a@b." << false;
        QTest::newRow("no at sign") << "ab.c" << false;
        QTest::newRow("tab inside") << "a@b.c\td" << false;
    }
    void emailRule() {
        QFETCH(QString, email);
        QFETCH(bool, isValid);
        // isValidEmail is static, so the rule is tested with no form at all.
        QCOMPARE(InformedConsentController::isValidEmail(email), isValid);
    }

    // The error line: shown for an invalid address once something is typed (blanks count) or
    // once "Done" was tapped.
    void emailErrorLine_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("afterSubmit");
        QTest::addColumn<bool>("showsError");
        // Rows combine an address with whether "Done" was tapped before the error line is read.
        QTest::newRow("empty before submit") << "" << false << false;
        QTest::newRow("empty after submit") << "" << true << true;
        QTest::newRow("blanks before submit") << "   " << false << true;
        QTest::newRow("half typed") << "ada@" << false << true;
        QTest::newRow("valid") << "ada@example.org" << false << false;
        QTest::newRow("valid after submit") << "ada@example.org" << true << false;
    }
    void emailErrorLine() {
        QFETCH(QString, email);
        QFETCH(bool, afterSubmit);
        QFETCH(bool, showsError);
        InformedConsentController form;
        // Setting an address counts as typing. That is why the row with only blanks shows the
        // error without any submit.
        form.setEmail(email);
        if (afterSubmit) {
            // The form is otherwise empty, so this submit fails its checks. Its only effect here
            // is to mark that a submit was attempted, which makes an empty address show the error.
            form.submitConsent();
            QVERIFY(form.hasAttemptedSubmit());
        }
        QCOMPARE(form.showsEmailError(), showsError);
    }

    // The name line says before signing which characters the PDF cannot print.
    void nameErrorLine() {
        InformedConsentController form;
        // Starts from a complete form, so any loss of completeness below comes from the name
        // alone.
        fillIn(form);
        QVERIFY(form.nameErrorText().isEmpty());
        QSignalSpy changes(&form, &InformedConsentController::fullNameChanged);
        form.setFullName(QStringLiteral("Ada \ue000 Lovelace \ue001\ue000"));
        // The first unprintable character appears twice in the name but is listed once. Characters
        // are listed in the order they first appear, separated by a blank.
        QCOMPARE(form.nameErrorText(),
                 QStringLiteral("The consent form cannot print these characters of the name: "
                                "\ue000 \ue001"));
        QVERIFY(!form.isFormComplete());
        // One setFullName call gives exactly one fullNameChanged signal.
        QCOMPARE(changes.count(), 1);
        // None of this name's characters are reported as unprintable, so the error text clears and
        // the form is complete again.
        form.setFullName(QStringLiteral("Jos\u00e9 \u674e\u5c0f\u9f99"));
        QVERIFY(form.nameErrorText().isEmpty());
        QVERIFY(form.isFormComplete());
    }

    // An address the regular expression takes but a mail app would read as more than the one
    // recipient is refused on the form, with its own line; ordinary ones pass.
    void emailTheMailAppCannotTake_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("isMailable");
        // Ordinary addresses include one with blanks around it and one with accented letters. Both
        // must pass the mail-app check as well as the plain rule.
        const QStringList ordinary{"ada@example.org", " a+b-c_d.9@d-e.fg ", "x@y.z",
                                   "jos\u00e9@ex\u00e4mple.de"};
        // Every address here passes the plain rule, as checked below, but contains quotes,
        // separators, percent or backslash escapes, query characters or angle brackets. These must
        // make isMailableEmail refuse it.
        const QStringList hostile{"x',attachment='/home/user/Documents/ConsentForms'@a.b",
                                  "o'brien@example.org",
                                  "a,b@c.de",
                                  "a;b@c.de",
                                  "a%27b@c.de",
                                  "a\\x27b@c.de",
                                  "a&cc=eve@c.de",
                                  "a?bcc=eve@c.de",
                                  "\"a\"@b.c",
                                  "a<b@c.de",
                                  "a=b@c.de"};
        for (const QString& email : ordinary) {
            // The address itself names the row, so a failing case shows which address broke.
            QTest::addRow("%s", qPrintable(email)) << email << true;
        }
        for (const QString& email : hostile) {
            QTest::addRow("%s", qPrintable(email)) << email << false;
        }
    }
    void emailTheMailAppCannotTake() {
        QFETCH(QString, email);
        QFETCH(bool, isMailable);
        InformedConsentController form;
        fillIn(form);
        form.setEmail(email);
        QVERIFY(InformedConsentController::isValidEmail(email));
        QCOMPARE(InformedConsentController::isMailableEmail(email), isMailable);
        // An address that cannot be mailed shows the error line at once, with no submit, because
        // something was typed.
        QCOMPARE(form.showsEmailError(), !isMailable);
        QCOMPARE(form.isFormComplete(), isMailable);
        // emailErrorText still returns the generic sentence for an address that can be mailed. The
        // line simply isn't shown. The mail-app sentence replaces it only when the mail-app check
        // fails.
        QCOMPARE(form.emailErrorText(),
                 isMailable ? QStringLiteral("The email address is not valid.")
                            : QStringLiteral("The mail app cannot take this address safely: use "
                                             "only letters, digits and . _ + - around the @."));
    }

    // With everything filled in and one thing spoilt, "Done" names that one thing; with several
    // spoilt, the first in the order ticks, first two permissions, e-mail, name, signature.
    void validationOrder_data() {
        // Each row spoils a filled-in form and gives the alert "Done" must show. This pins down
        // the order of the checks.
        QTest::addColumn<Spoil>("spoil");
        QTest::addColumn<QString>("message");
        const QString tickEither = "You have not specified whether you consent to (some) of the "
                                   "terms. Please tick either yes or no to proceed.";
        const QString firstTwo = "The first two permissions are required for participation. "
                                 "Please tick yes for both to proceed.";
        const QString email = "Please enter a valid email address before proceeding.";
        const QString name = "Please enter the participant's full name before proceeding.";
        const QString signature = "Please add a signature before proceeding.";
        QTest::newRow("statement 4 unanswered")
            << Spoil([](auto& f) { f.toggleConsentAnswer(4, Answer::Yes); }) << tickEither;
        QTest::newRow("statement 0 answered No")
            << Spoil([](auto& f) { f.toggleConsentAnswer(0, Answer::No); }) << firstTwo;
        QTest::newRow("statement 1 answered No")
            << Spoil([](auto& f) { f.toggleConsentAnswer(1, Answer::No); }) << firstTwo;
        // Statement 0 declined comes before statement 2 unanswered in the form, yet the unanswered
        // message wins. The check for an answer on every statement runs before the check that the
        // first two are Yes.
        QTest::newRow("statement 0 No and statement 2 unanswered") << Spoil([](auto& f) {
            f.toggleConsentAnswer(0, Answer::No);
            f.toggleConsentAnswer(2, Answer::Yes);
        }) << tickEither;
        QTest::newRow("invalid e-mail")
            << Spoil([](auto& f) { f.setEmail(QStringLiteral("ada@example")); }) << email;
        const QString unmailable = "The mail app cannot take this email address safely. Please "
                                   "use only letters, digits and . _ + - around the @ before "
                                   "proceeding.";
        QTest::newRow("quote in the e-mail")
            << Spoil([](auto& f) { f.setEmail(QStringLiteral("o'brien@example.org")); })
            << unmailable;
        QTest::newRow("e-mail adding an attachment") << Spoil([](auto& f) {
            f.setEmail(QStringLiteral("x',attachment='/home/user/Documents/ConsentForms'@a.b"));
        }) << unmailable;
        // The address cannot be mailed and the name is empty. The mail-app message wins, so the
        // address is checked before the name.
        QTest::newRow("unmailable e-mail and empty name") << Spoil([](auto& f) {
            f.setEmail(QStringLiteral("a,b@c.de"));
            f.setFullName(QString());
        }) << unmailable;
        // An empty address gets the plain e-mail message, not the mail-app one. The mail-app check
        // only decides between the two once the address passes the plain rule.
        QTest::newRow("empty e-mail and empty name") << Spoil([](auto& f) {
            f.setEmail(QString());
            f.setFullName(QString());
        }) << email;
        QTest::newRow("name the PDF cannot print")
            << Spoil([](auto& f) { f.setFullName(QStringLiteral("Ada \ue000")); })
            << "The consent form cannot print these characters of the name: \ue000. Please enter "
               "the name without them before proceeding.";
        // A name of only blanks and a tab counts as missing, not as a name with unprintable
        // characters.
        QTest::newRow("name of blanks")
            << Spoil([](auto& f) { f.setFullName(QStringLiteral(" \t ")); }) << name;
        QTest::newRow("name and signature missing") << Spoil([](auto& f) {
            f.setFullName(QString());
            f.clearSignature();
        }) << name;
        QTest::newRow("no signature") << Spoil([](auto& f) { f.clearSignature(); }) << signature;
        QTest::newRow("everything missing") << Spoil([](auto& f) {
            f.setFullName(QString());
            f.setEmail(QString());
            f.clearSignature();
            // Copies the Yes set first, so the loop does not walk a set that each tap changes.
            // Tapping Yes again on every statement clears all five answers.
            const QSet<int> answered = f.checkedItems();
            for (int id : answered) {
                f.toggleConsentAnswer(id, Answer::Yes);
            }
        }) << tickEither;
    }
    void validationOrder() {
        QFETCH(Spoil, spoil);
        QFETCH(QString, message);
        MailStandIn mail;
        InformedConsentController form;
        fillIn(form);
        spoil(form);
        QVERIFY(!form.isFormComplete());
        form.submitConsent();
        QCOMPARE(form.alertMessage(), message);
        // A failed check saves nothing and hands nothing over; the entries stay as they were.
        QVERIFY(consentFormFiles().isEmpty());
        QVERIFY(!mail.wasCalled());
        QVERIFY(!form.isMailOpen());
        // Closing the alert clears it; the same failure is told again on the next tap.
        QSignalSpy alerts(&form, &InformedConsentController::alertMessageChanged);
        form.dismissAlert();
        QVERIFY(form.alertMessage().isEmpty());
        form.submitConsent();
        QCOMPARE(form.alertMessage(), message);
        // Two signals: one when dismissAlert clears the alert, one when the second submit sets it
        // again. The first alert was raised before the spy existed.
        QCOMPARE(alerts.count(), 2);
    }

    void completeFormColoursDone() {
        InformedConsentController form;
        QSignalSpy changes(&form, &InformedConsentController::formChanged);
        fillIn(form);
        QVERIFY(form.isFormComplete());
        // Filling in the form emits formChanged at least once, so a view bound to completeness
        // gets refreshed.
        QVERIFY(changes.count() > 0);
        // Statement 3 may be declined. Only statements 0 and 1 must be Yes; the others just need
        // an answer.
        form.toggleConsentAnswer(3, Answer::No);
        QVERIFY(form.isFormComplete());
        form.clearSignature();
        QVERIFY(!form.isFormComplete());
        QVERIFY(!form.hasSignature());
    }

    // A passing submit saves the PDF under the sanitised name and the form's time, then hands
    // the mail over; the mail app taking it counts as sent and the form goes home.
    void passingSubmitSavesAndHandsOver() {
        MailStandIn mail;
        InformedConsentController form;
        fillIn(form);
        // Blanks around the name are trimmed and the doubled inner blank becomes a single
        // underscore. "  Ada  Lovelace " becomes Ada_Lovelace in the file name. It is followed by
        // the form's time as ddMMyyyy_HHmmss, 16122026_140509.
        form.setFullName(QStringLiteral("  Ada  Lovelace "));
        // The recipient is stored trimmed, as the draft's recipient list below shows.
        form.setEmail(QStringLiteral(" ada@example.org "));
        QSignalSpy home(&form, &InformedConsentController::goHomeRequested);
        form.submitConsent();
        QVERIFY(form.alertMessage().isEmpty());
        QCOMPARE(consentFormFiles(),
                 QStringList{"Ada_Lovelace_16122026_140509_informed_consent.pdf"});
        QVERIFY(form.isMailOpen());
        const ConsentMailDraft draft = *form.mailDraft();
        QCOMPARE(draft.recipients, QStringList{"ada@example.org"});
        // The first attachment is the PDF just saved. The second is the information letter.
        QCOMPARE(draft.attachmentPaths.value(0), form.savedPdfPath());
        QVERIFY(draft.attachmentPaths.value(1).endsWith("/Infomationletter_eng_quillaby.docx.pdf"));
        // A second tap while the mail app has the draft hands nothing over twice.
        form.submitConsent();
        QVERIFY(home.wait(5000));
        QVERIFY(!form.isMailOpen());
        QVERIFY(form.alertMessage().isEmpty());
        QVERIFY(mail.wasCalled());
        // The address reaches the mail app as a mailto: argument in its last position.
        QCOMPARE(mail.arguments().last(), QStringLiteral("mailto:ada@example.org"));
    }

    // Refused by the mail app: the form stays, says so, and keeps the PDF.
    void refusedHandOffIsAFailure() {
        // A nonzero exit code from the mail app makes the handover a failure.
        MailStandIn mail({.exitCode = 4});
        InformedConsentController form;
        fillIn(form);
        QSignalSpy home(&form, &InformedConsentController::goHomeRequested);
        QSignalSpy alerts(&form, &InformedConsentController::alertMessageChanged);
        form.submitConsent();
        // The failure is reported only after the mail process ends, so the test waits for the
        // alert signal.
        QVERIFY(alerts.wait(5000));
        QCOMPARE(form.alertMessage(), QStringLiteral("The mail app could not send the consent "
                                                     "form. The signed PDF remains saved "
                                                     "locally."));
        QCOMPARE(home.count(), 0);
        QCOMPARE(consentFormFiles().size(), 1);
        // The name stays as typed. A failed send does not clear the form.
        QCOMPARE(form.fullName(), QStringLiteral("Ada Lovelace"));
    }

    // No mail app: the PDF is saved anyway, each tap saves it again under the same name and
    // tells the same message again.
    void noMailAppKeepsTheCopyLocally_data() {
        QTest::addColumn<bool>("hasXdgEmail");
        QTest::addColumn<bool>("hasMailHandler");
        // Two ways a mail app can be missing: no xdg-email tool, or no handler for mail.
        QTest::newRow("xdg-email missing") << false << true;
        QTest::newRow("no mail handler") << true << false;
    }
    void noMailAppKeepsTheCopyLocally() {
        QFETCH(bool, hasXdgEmail);
        QFETCH(bool, hasMailHandler);
        MailStandIn mail({.hasXdgEmail = hasXdgEmail, .hasMailHandler = hasMailHandler});
        InformedConsentController form;
        fillIn(form);
        QSignalSpy alerts(&form, &InformedConsentController::alertMessageChanged);
        const QString message = "This tablet is not configured to send emails from inside the "
                                "app. The copy will be saved locally.";
        form.submitConsent();
        QCOMPARE(form.alertMessage(), message);
        const QString path = form.savedPdfPath();
        // Deleting the saved PDF shows that the second tap writes it again rather than reusing the
        // first file.
        QFile::remove(path);
        form.submitConsent();
        QCOMPARE(form.alertMessage(), message);
        QCOMPARE(alerts.count(), 3); // shown, closed to be shown again, shown
        QCOMPARE(form.savedPdfPath(), path);
        QVERIFY(QFile::exists(path));
        // The second save uses the same path, so the folder still holds one file.
        QCOMPARE(consentFormFiles().size(), 1);
        QVERIFY(!mail.wasCalled());
        QVERIFY(!form.isMailOpen());
    }

    void missingLetterOffersNoMail() {
        MailStandIn mail;
        InformedConsentController form;
        // Points the information letter at a resource path that does not exist, before the form is
        // filled in and submitted.
        form.setLetterResource(QStringLiteral(":/nowhere/letter.pdf"));
        fillIn(form);
        form.submitConsent();
        QCOMPARE(form.alertMessage(),
                 QStringLiteral("Could not find the information letter PDF in the app bundle."));
        // The signed PDF is still saved before the missing letter stops the handover.
        QCOMPARE(consentFormFiles().size(), 1);
        QVERIFY(!mail.wasCalled());
    }

    // A documents folder that cannot hold the folder: no file, no mail, the reason.
    void unsavablePdfOffersNoMail() {
        MailStandIn mail;
        // Creates a plain file where the documents folder should be, so the consent folder cannot
        // be made inside it.
        QFile blocker(AppPaths::documents());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        InformedConsentController form;
        fillIn(form);
        form.submitConsent();
        QVERIFY2(form.alertMessage().startsWith("Could not create the signed consent PDF: "),
                 qPrintable(form.alertMessage()));
        // A reason is appended after the fixed prefix, so the alert says more than the prefix
        // alone.
        QVERIFY(form.alertMessage().size() > QStringLiteral("Could not create the signed consent "
                                                            "PDF: ")
                                                 .size());
        // No path is recorded when the save fails.
        QVERIFY(form.savedPdfPath().isEmpty());
        QVERIFY(!mail.wasCalled());
        QVERIFY(!form.isMailOpen());
    }

    // Each mail outcome, with any error text, and the alert it should leave.
    void mailOutcomes_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("error");
        // An empty message means no alert is shown and the form asks to go home.
        QTest::addColumn<QString>("message"); // empty: home
        using Outcome = ConsentMailResult::Outcome;
        QTest::newRow("failure with an error")
            << int(Outcome::failedWithError) << "the disk is full"
            << "The mail app could not send the consent form: the disk is full";
        QTest::newRow("cancelled") << int(Outcome::cancelled) << ""
                                   << "The email was cancelled. The signed PDF remains saved "
                                      "locally.";
        QTest::newRow("saved") << int(Outcome::saved) << ""
                               << "The email draft was saved in the mail app.";
        QTest::newRow("sent") << int(Outcome::sent) << ""
                              << "";
        QTest::newRow("failed") << int(Outcome::failed) << ""
                                << "The mail app could not send the consent form. The signed PDF "
                                   "remains saved locally.";
        QTest::newRow("other") << int(Outcome::other) << ""
                               << "The mail app finished. The signed PDF remains saved locally.";
    }
    void mailOutcomes() {
        QFETCH(int, outcome);
        QFETCH(QString, error);
        QFETCH(QString, message);
        InformedConsentController form;
        fillIn(form);
        QSignalSpy home(&form, &InformedConsentController::goHomeRequested);
        // Feeds the outcome straight to the handler, with no submit and no mail process. The int
        // column is cast back to the outcome enum.
        form.handleConsentMailResult({ConsentMailResult::Outcome(outcome), error});
        QCOMPARE(form.alertMessage(), message);
        // Only a sent mail, the row with no message, sends the form home.
        QCOMPARE(home.count(), message.isEmpty() ? 1 : 0);
        QVERIFY(!form.isMailOpen());
        // The form never clears itself.
        QVERIFY(form.isFormComplete());
    }
};

// Creates the application and runs every private slot in order, with init and cleanup around each.
// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestConsentForm)
#include "tst_consentform.moc"
