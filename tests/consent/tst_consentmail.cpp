// The consent mail: the Dutch draft, and its hand-off to the mail app through xdg-email, checked
// against a stand-in that records its arguments and against the real xdg-email's own reading of
// them. No address typed on the form may become an option, a header or an attachment.
#include "MailStandIn.h"
#include "TestEnvironment.h"
#include "consent/ConsentMailComposer.h"
#include "consent/ConsentMailDraft.h"
#include "consent/InformationLetter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

Q_DECLARE_METATYPE(ConsentMailResult)

namespace {

const QString subjectFor =
    QStringLiteral("Informed Consent form van deelname Vennoria experiment op Quillaby voor ");

// Waits for the composer's one result.
ConsentMailResult handOff(ConsentMailComposer& composer, const ConsentMailDraft& draft) {
    QSignalSpy finished(&composer, &ConsentMailComposer::finished);
    composer.open(draft);
    if (!finished.wait(10000)) {
        qFatal("the hand-off did not finish");
    }
    return finished.first().first().value<ConsentMailResult>();
}

} // namespace

class TestConsentMail : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_environment;
    QString m_pdf;
    QString m_letter;

    ConsentMailDraft draftTo(const QString& address) {
        return ConsentMailDraft::make(QStringLiteral("Ada Lovelace"), address, m_pdf, m_letter);
    }

private slots:
    void init() {
        m_environment = std::make_unique<TestEnvironment>();
        QDir().mkpath(m_environment->root() + "/Documents/ConsentForms");
        m_pdf = m_environment->root() +
                "/Documents/ConsentForms/Ada_Lovelace_16122026_140509_informed_consent.pdf";
        QFile pdf(m_pdf);
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n");
        pdf.close();
        m_letter = informationLetter::fileCopy();
        QVERIFY(!m_letter.isEmpty());
    }
    void cleanup() { m_environment.reset(); }

    void letterIsShippedUnderItsName() {
        QFile resource(informationLetter::resourcePath());
        QVERIFY(resource.open(QIODevice::ReadOnly));
        QVERIFY(resource.readAll().startsWith("%PDF-"));
        QCOMPARE(QFileInfo(m_letter).fileName(),
                 QStringLiteral("Infomationletter_eng_quillaby.docx.pdf"));
        QVERIFY(informationLetter::fileCopy(QStringLiteral(":/nowhere.pdf")).isEmpty());
    }

    void draftIsDutchAndTrimmed() {
        const ConsentMailDraft draft =
            ConsentMailDraft::make(QStringLiteral("  Ada Lovelace \n"),
                                   QStringLiteral(" ada@example.org "), m_pdf, m_letter);
        QCOMPARE(draft.recipients, QStringList{"ada@example.org"});
        QCOMPARE(draft.subject, subjectFor + "Ada Lovelace");
        QCOMPARE(draft.body,
                 QStringLiteral(
                     "Geachte Ada Lovelace,\n\nHartelijk dank voor je deelname aan het Vennoria "
                     "experiment op Quillaby. Bijgevoegd vind je jouw 'Informed Consent' "
                     "formulier en de informatiebrief met meer informatie over de studie. \n\nMet "
                     "vriendelijke groet,\nHet Vennoria onderzoeksteam"));
        QCOMPARE(draft.attachmentPaths, (QStringList{m_pdf, m_letter}));
        QVERIFY(!draft.id.isNull());
        QVERIFY(draft.id != ConsentMailDraft::make("Ada", "a@b.c", m_pdf, m_letter).id);
    }

    // The exact arguments xdg-email gets; the address only ever as one percent-encoded
    // "mailto:" argument at the end.
    void handOffArguments_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mailto");
        QTest::newRow("ordinary") << "ada@example.org"
                                  << "mailto:ada@example.org";
        QTest::newRow("leading hyphen") << "-ada@example.org"
                                        << "mailto:-ada@example.org";
        QTest::newRow("an option") << "--attach=/etc/passwd@x.org"
                                   << "mailto:--attach%3D%2Fetc%2Fpasswd@x.org";
        QTest::newRow("question mark") << "a?attach=/etc/passwd@x.org"
                                       << "mailto:a%3Fattach%3D%2Fetc%2Fpasswd@x.org";
        QTest::newRow("ampersand") << "a@x.org&attach=/etc/shadow"
                                   << "mailto:a@x.org%26attach%3D%2Fetc%2Fshadow";
        QTest::newRow("percent") << "a%3Fattach%3D%2Fetc@x.org"
                                 << "mailto:a%253Fattach%253D%252Fetc@x.org";
        QTest::newRow("spaces") << "a b --attach /etc/passwd c@x.org"
                                << "mailto:a%20b%20--attach%20%2Fetc%2Fpasswd%20c@x.org";
        QTest::newRow("line break header") << "a@x.org\r\nBcc: b@y.org"
                                           << "mailto:a@x.org%0D%0ABcc%3A%20b@y.org";
    }
    void handOffArguments() {
        QFETCH(QString, address);
        QFETCH(QString, mailto);
        MailStandIn mail;
        ConsentMailComposer composer;
        const ConsentMailDraft draft = draftTo(address);
        const ConsentMailResult result = handOff(composer, draft);
        QCOMPARE(int(result.outcome), int(ConsentMailResult::Outcome::sent));
        const QStringList expected{"--utf8",   "--subject", draft.subject, "--body", draft.body,
                                   "--attach", m_pdf,       "--attach",    m_letter, mailto};
        QCOMPARE(mail.arguments(), expected);
        QCOMPARE(ConsentMailComposer::mailtoUri(address), mailto);
    }

    // The real xdg-email reads the arguments into one "mailto:" link and hands it to its hook:
    // exactly the two attachments, the recipient as typed, and no header the address made up.
    void realXdgEmailReadsNoExtraAttachment_data() { handOffArguments_data(); }
    void realXdgEmailReadsNoExtraAttachment() {
        QFETCH(QString, address);
        const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        if (xdgEmail.isEmpty()) {
            QSKIP("xdg-email is not installed (scripts/setup installs xdg-utils)");
        }
        QTemporaryDir hookDir;
        const QString record = hookDir.filePath("mailto");
        QFile hook(hookDir.filePath("xdg-email-hook.sh"));
        QVERIFY(hook.open(QIODevice::WriteOnly));
        hook.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.toUtf8() + "'\n");
        hook.close();
        hook.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", hookDir.path() + ":/usr/bin:/bin");
        process.setProcessEnvironment(environment);
        process.start(xdgEmail, ConsentMailComposer::arguments(draftTo(address)));
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        QFile recorded(record);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QUrl link(QString::fromUtf8(recorded.readAll()));
        QCOMPARE(link.scheme(), QStringLiteral("mailto"));
        QCOMPARE(link.path(QUrl::FullyDecoded), address);
        const QUrlQuery query(link);
        QStringList keys;
        for (const auto& item : query.queryItems()) {
            keys.append(item.first);
        }
        QCOMPARE(keys, (QStringList{"subject", "body", "attach", "attach"}));
        QCOMPARE(query.allQueryItemValues("attach", QUrl::FullyDecoded),
                 (QStringList{m_pdf, m_letter}));
    }

    void refusedHandOffIsFailed() {
        MailStandIn mail({.exitCode = 3});
        ConsentMailComposer composer;
        QCOMPARE(int(handOff(composer, draftTo("ada@example.org")).outcome),
                 int(ConsentMailResult::Outcome::failed));
        QVERIFY(mail.wasCalled());
    }

    // An attachment that cannot be read opens no mail at all: the copy would go without it.
    void unreadableAttachmentOpensNoMail_data() {
        QTest::addColumn<int>("missing");
        QTest::newRow("the signed PDF") << 0;
        QTest::newRow("the letter") << 1;
    }
    void unreadableAttachmentOpensNoMail() {
        QFETCH(int, missing);
        MailStandIn mail;
        ConsentMailComposer composer;
        const ConsentMailDraft draft = draftTo("ada@example.org");
        QVERIFY(QFile::remove(draft.attachmentPaths.at(missing)));
        const ConsentMailResult result = handOff(composer, draft);
        QCOMPARE(int(result.outcome), int(ConsentMailResult::Outcome::failedWithError));
        QVERIFY2(result.error.contains(QFileInfo(draft.attachmentPaths.at(missing)).fileName()),
                 qPrintable(result.error));
        QVERIFY(!mail.wasCalled());
    }

    void canSendMail_data() {
        QTest::addColumn<bool>("hasXdgEmail");
        QTest::addColumn<bool>("hasMailHandler");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("both") << true << true << true;
        QTest::newRow("no handler") << true << false << false;
        QTest::newRow("no xdg-email") << false << true << false;
    }
    void canSendMail() {
        QFETCH(bool, hasXdgEmail);
        QFETCH(bool, hasMailHandler);
        QFETCH(bool, canSend);
        MailStandIn mail({.hasXdgEmail = hasXdgEmail, .hasMailHandler = hasMailHandler});
        QCOMPARE(ConsentMailComposer::canSendMail(), canSend);
        if (hasXdgEmail) {
            // A mail program named by MAILER is a mail app too.
            qputenv("MAILER", "mailclient");
            QVERIFY(ConsentMailComposer::canSendMail());
            qunsetenv("MAILER");
        }
    }
};

QTEST_MAIN(TestConsentMail)
#include "tst_consentmail.moc"
