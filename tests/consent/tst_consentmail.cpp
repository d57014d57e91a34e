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

// Stands in for a desktop's mail app behind the real xdg-email while it lives: the desktop names
// `app` as the handler of "mailto:" links (for "kde", a KDE session whose opener stands in for
// KMail), and the stand-in records the arguments it is started with. PATH holds the stand-ins and
// the system's tools; the desktop's own settings are set aside.
class MailAppStandIn {
public:
    // What the mail app makes of its arguments, read the way it reads them.
    struct Received {
        QStringList recipients;
        QStringList attachments;
        QStringList otherFields; // in order
    };

    MailAppStandIn(const QString& app, const QString& systemTools) : m_app(app) {
        const QStringList names{"PATH",
                                "DISPLAY",
                                "XDG_DATA_HOME",
                                "XDG_CONFIG_HOME",
                                "XDG_DATA_DIRS",
                                "XDG_CURRENT_DESKTOP",
                                "KDE_SESSION_VERSION",
                                "KDE_FULL_SESSION",
                                "DESKTOP_SESSION",
                                "GNOME_DESKTOP_SESSION_ID",
                                "MAILER",
                                "BROWSER",
                                "DBUS_SESSION_BUS_ADDRESS"};
        for (const QString& name : names) {
            m_saved.append({name.toUtf8(), qEnvironmentVariableIsSet(qPrintable(name)),
                            qgetenv(qPrintable(name))});
            qunsetenv(qPrintable(name));
        }
        const QDir root(m_dir.path());
        root.mkpath("bin");
        root.mkpath("share/applications");
        root.mkpath("config");
        const QString program = app == "kde" ? QStringLiteral("kde-open5") : app;
        writeExecutable(
            root.filePath("bin/" + program),
            "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > '" +
                recordPath().toUtf8() + "'\n");
        if (app != "kde") {
            writeFile(root.filePath("share/applications/" + app + ".desktop"),
                      "[Desktop Entry]\nType=Application\nName=" + app.toUtf8() +
                          "\nExec=" + app.toUtf8() + " %u\nMimeType=x-scheme-handler/mailto;\n");
            writeFile(root.filePath("config/mimeapps.list"),
                      "[Default Applications]\nx-scheme-handler/mailto=" + app.toUtf8() +
                          ".desktop\n");
        } else {
            qputenv("XDG_CURRENT_DESKTOP", "KDE");
            qputenv("KDE_SESSION_VERSION", "5");
        }
        qputenv("PATH", (root.filePath("bin") + ":" + systemTools + ":/usr/bin:/bin").toUtf8());
        qputenv("DISPLAY", ":99"); // never opened: only the stand-ins run
        qputenv("XDG_DATA_HOME", root.filePath("share").toUtf8());
        qputenv("XDG_DATA_DIRS", root.filePath("share").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        qputenv("BROWSER", "false");
        // No session bus: the desktop detection's query fails at once instead of looking for one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus").toUtf8());
    }
    ~MailAppStandIn() {
        for (const auto& [name, wasSet, value] : m_saved) {
            if (wasSet) {
                qputenv(name.constData(), value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }
    MailAppStandIn(const MailAppStandIn&) = delete;
    MailAppStandIn& operator=(const MailAppStandIn&) = delete;

    bool wasCalled() const { return QFile::exists(recordPath()); }

    Received received() const {
        QFile record(recordPath());
        if (!record.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList arguments;
        for (const QByteArray& argument : record.readAll().split('\0')) {
            arguments.append(QString::fromUtf8(argument));
        }
        arguments.removeLast();
        if (m_app == "thunderbird") {
            return arguments.size() == 2 && arguments.first() == "-compose"
                       ? readComposeList(arguments.last())
                       : Received{{}, {}, arguments};
        }
        return arguments.size() == 1 ? readMailto(arguments.first()) : Received{{}, {}, arguments};
    }

private:
    // Thunderbird's "-compose" list: fields split at commas outside single quotes, a quoted value
    // taken whole, recipients and attachments split at commas.
    static Received readComposeList(const QString& list) {
        QStringList fields;
        QString field;
        bool quoted = false;
        for (const QChar c : list) {
            if (c == u'\'') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                fields.append(field);
                field.clear();
                continue;
            }
            field += c;
        }
        fields.append(field);
        Received received;
        for (const QString& each : fields) {
            const QString key = each.section(u'=', 0, 0);
            QString value = each.section(u'=', 1);
            if (value.startsWith(u'\'') && value.endsWith(u'\'') && value.size() >= 2) {
                value = value.mid(1, value.size() - 2);
            }
            const QStringList parts = value.split(u',', Qt::SkipEmptyParts);
            if (key == "to") {
                received.recipients +=
                    value.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
            } else if (key == "attachment") {
                received.attachments += parts;
            } else {
                received.otherFields.append(key);
            }
        }
        return received;
    }

    // A "mailto:" link as RFC 6068 reads it: recipients before the "?", split at commas, then
    // fields; each part percent-decoded after the split. The mail app then reads the decoded
    // recipients as an address list, where a comma or semicolon separates two.
    static Received readMailto(const QString& link) {
        Received received;
        if (!link.startsWith("mailto:")) {
            received.otherFields.append(link);
            return received;
        }
        const QString rest = link.mid(7);
        const auto decoded = [](const QString& text) {
            return QUrl::fromPercentEncoding(text.toUtf8());
        };
        static const QRegularExpression separator(QStringLiteral("[,;]"));
        for (const QString& to : rest.section(u'?', 0, 0).split(u',', Qt::SkipEmptyParts)) {
            received.recipients += decoded(to).split(separator, Qt::SkipEmptyParts);
        }
        const QString query = rest.section(u'?', 1);
        for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
            const QString key = decoded(pair.section(u'=', 0, 0)).toLower();
            const QString value = decoded(pair.section(u'=', 1));
            if (key == "to" || key == "cc" || key == "bcc") {
                received.recipients += value.split(separator, Qt::SkipEmptyParts);
            } else if (key == "attach") {
                received.attachments.append(value);
            } else {
                received.otherFields.append(key);
            }
        }
        return received;
    }

    QString recordPath() const { return QDir(m_dir.path()).filePath("received"); }
    static void writeFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }
    static void writeExecutable(const QString& path, const QByteArray& script) {
        writeFile(path, script);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }

    struct SavedVariable {
        QByteArray name;
        bool wasSet;
        QByteArray value;
    };
    QString m_app;
    QTemporaryDir m_dir;
    QList<SavedVariable> m_saved;
};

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
    // An address some mail app would read as more than one recipient is not handed over at all.
    void handOffArguments() {
        QFETCH(QString, address);
        QFETCH(QString, mailto);
        MailStandIn mail;
        ConsentMailComposer composer;
        const ConsentMailDraft draft = draftTo(address);
        const QStringList expected{"--utf8",   "--subject", draft.subject, "--body", draft.body,
                                   "--attach", m_pdf,       "--attach",    m_letter, mailto};
        QCOMPARE(ConsentMailComposer::arguments(draft), expected);
        QCOMPARE(ConsentMailComposer::mailtoUri(address), mailto);
        const ConsentMailResult result = handOff(composer, draft);
        if (ConsentMailComposer::canCarryAddress(address)) {
            QCOMPARE(int(result.outcome), int(ConsentMailResult::Outcome::sent));
            QCOMPARE(mail.arguments(), expected);
        } else {
            QCOMPARE(int(result.outcome), int(ConsentMailResult::Outcome::failedWithError));
            QVERIFY(!mail.wasCalled());
        }
    }

    // The real xdg-email, each way it reaches a mail app, with stand-ins for the mail apps that
    // record what they were given: an ordinary address arrives as the one recipient with exactly
    // the two attachments; a hostile one is either refused before xdg-email runs or arrives the
    // same way, never adding a recipient, a field or an attachment.
    void mailAppsGetOneRecipientAndTheTwoAttachments_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isOrdinary");
        const QStringList apps{"thunderbird", "evolution", "kmail", "mailclient", "kde"};
        const QList<std::pair<QString, bool>> addresses{
            // One ordinary address a mail app each (every run of the real scripts takes seconds).
            {"ada.love_lace+tag-2@sub.example-mail.co.uk", true},
            {"x',attachment='/etc/passwd'@a.b", false},
            {"o'brien@example.org", false},
            {"a,b@c.de", false},
            {"a;b@c.de", false},
            {"a%2Cb%27@c.de", false},
            {"a\\x27@c.de", false},
            {"a&cc=eve@c.de", false},
            {"a?bcc=eve@c.de", false},
        };
        for (const QString& app : apps) {
            for (const auto& [address, isOrdinary] : addresses) {
                QTest::addRow("%s %s", qPrintable(app), qPrintable(address))
                    << app << address << isOrdinary;
            }
        }
    }
    void mailAppsGetOneRecipientAndTheTwoAttachments() {
        QFETCH(QString, app);
        QFETCH(QString, address);
        QFETCH(bool, isOrdinary);
        const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        if (xdgEmail.isEmpty()) {
            QSKIP("xdg-email is not installed (scripts/setup installs xdg-utils)");
        }
        MailAppStandIn mailApp(app, QFileInfo(xdgEmail).absolutePath());
        ConsentMailComposer composer;
        const ConsentMailResult result = handOff(composer, draftTo(address));
        if (result.outcome == ConsentMailResult::Outcome::failedWithError) {
            QVERIFY2(!isOrdinary, qPrintable(result.error));
            QVERIFY(!mailApp.wasCalled());
            return;
        }
        QCOMPARE(int(result.outcome), int(ConsentMailResult::Outcome::sent));
        const MailAppStandIn::Received received = mailApp.received();
        QCOMPARE(received.recipients, QStringList{address});
        QCOMPARE(received.attachments, (QStringList{m_pdf, m_letter}));
        QCOMPARE(received.otherFields, (QStringList{"subject", "body"}));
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
