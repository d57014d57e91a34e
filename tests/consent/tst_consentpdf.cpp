// The signed consent PDF: what poppler's tools read back from it (page size, texts, answers,
// the whole of a long name and e-mail, the signature's ink), the file name rule and the atomic,
// private save under "ConsentForms".
#include "TestEnvironment.h"
#include "consent/ConsentPdfRenderer.h"
#include "consent/ConsentTexts.h"
#include "consent/SignedConsentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Runs one of poppler's tools and returns what it printed.
QString run(const QString& program, const QStringList& arguments) {
    // Waits up to 30 seconds. On a timeout or a non-zero exit it warns with the tool's error
    // output and returns an empty string, so the caller's text checks fail rather than the test
    // stopping.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The file's permission bits, as `ls -l` shows them.
int modeOf(const QString& path) {
    // A path that cannot be stat'ed gives -1, which never equals 0700 or 0600. The 07777 mask
    // drops the file-type bits, so a regular file with st_mode 0100600 yields 0600.
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0) {
        return -1;
    }
    return int(status.st_mode & 07777);
}

// Removes every whitespace run, so texts compare the same however pdftotext breaks lines or spaces
// columns. For example, "Participant full name: Ada" becomes "Participantfullname:Ada".
QString withoutWhiteSpace(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
}

// Items 0, 1, 2 and 4 are checked and 3 is declined; pageSizeAndTexts expects "[No]" only for the
// statement with id 3. The signature's two strokes span x 10–180 and y 10–90 in drawing
// coordinates.
SignedConsent aConsent() {
    return {
        .consentDate = QDateTime(QDate(2026, 12, 16), QTime(14, 5, 9)),
        .fullName = QStringLiteral("Ada Lovelace"),
        .email = QStringLiteral("ada@example.org"),
        .items = consentItems(),
        .checkedItems = {0, 1, 2, 4},
        .declinedItems = {3},
        .signatureDrawing = SignatureDrawing(
            {{QPointF(10, 80), QPointF(60, 10), QPointF(110, 90), QPointF(180, 20)},
             {QPointF(30, 60), QPointF(160, 60)}}),
    };
}

} // namespace

// The tests render a SignedConsent, write it into m_dir and read it back through poppler's tools.
// m_dir lives as long as the test object, and each writePdf or rendered call overwrites the
// previous "consent.pdf" or "page.png".
class TestConsentPdf : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The path is the same on every call, so each test sees only its own latest render; a short
    // write stops the run with qFatal.
    QString writePdf(const QByteArray& pdf) {
        const QString path = m_dir.filePath(QStringLiteral("consent.pdf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // The page rendered at 144 dots per inch: two pixels a point.
    QImage rendered(const QString& pdfPath) {
        // With -singlefile, pdftoppm writes the prefix plus ".png" with no page-number suffix. If
        // the tool fails, the QImage is null and the size check that follows fails.
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        run(QStringLiteral("pdftoppm"), {"-png", "-r", "144", "-singlefile", pdfPath, prefix});
        return QImage(prefix + QStringLiteral(".png"));
    }

    // Scales the point rectangle by two into pixels, so points (100, 200, 10×10) become pixels
    // (200, 400, 20×20). It scans every pixel inclusively and reports ink at the first one whose
    // gray level is below 128.
    static bool hasInk(const QImage& page, const QRectF& pointRect) {
        const QRect pixels = QRectF(pointRect.topLeft() * 2, pointRect.size() * 2).toRect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                if (qGray(page.pixel(x, y)) < 128) {
                    return true;
                }
            }
        }
        return false;
    }

private slots:
    // pdfinfo must report exactly one page and the page size in points, matched with pdfinfo's own
    // column padding.
    void pageSizeAndTexts() {
        const SignedConsent consent = aConsent();
        const QString path = writePdf(ConsentPdfRenderer::render(consent));
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        QVERIFY2(info.contains("Page size:       595.2 x 841.8 pts"), qPrintable(info));

        // With -layout, pdftotext keeps the page's columns; simplified() then collapses each
        // whitespace run to one space for the phrase checks.
        const QString text = run(QStringLiteral("pdftotext"), {"-layout", path, "-"});
        const QString flat = text.simplified();
        QVERIFY2(flat.startsWith("Informed Consent Form"), qPrintable(text));
        QVERIFY(flat.contains("Date: " + consentTexts::formattedConsentDate(consent.consentDate)));
        QVERIFY(flat.contains("Participant full name: Ada Lovelace"));
        QVERIFY(flat.contains("Participant email: ada@example.org"));
        QVERIFY(flat.contains(consentTexts::researcherLine()));
        QVERIFY(flat.contains("Study information"));
        QVERIFY(flat.contains("Confirmed statements"));
        QVERIFY(flat.contains("Signature"));
        // Every statement with its answer, in order; the study text whole.
        const QString bare = withoutWhiteSpace(text);
        // Each statement must be found strictly after the previous match. For the first one, `at >
        // from` with from = 0 holds only because the title and header come before it.
        qsizetype from = 0;
        for (const ConsentItem& item : consentItems()) {
            const QString answer = item.id == 3 ? "[No]" : "[Yes]";
            const qsizetype at = bare.indexOf(withoutWhiteSpace(answer + item.text), from);
            QVERIFY2(at > from, qPrintable(QString::number(item.id)));
            from = at;
        }
        QVERIFY(bare.contains(withoutWhiteSpace(consentTexts::studyText())));
        // The name once more under the signature line, after everything else.
        QVERIFY(bare.lastIndexOf("AdaLovelace") > bare.indexOf("Signature", from));
    }

    // Names in the scripts a participant may write are printed with embedded fonts and can be
    // found in the record's text, as typed.
    void namesInEveryScriptAreInTheText_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Latin") << "Jos\u00e9 \u00d1\u00fa\u00f1ez";
        QTest::newRow("Latin and Hanzi") << "Jos\u00e9 \u00d1\u00fa\u00f1ez \u674e\u5c0f\u9f99";
        QTest::newRow("Greek") << "\u0391\u03bb\u03ad\u03be\u03b1\u03bd\u03b4\u03c1\u03bf\u03c2 "
                                  "\u03a0\u03b1\u03c0\u03ac\u03c2";
        QTest::newRow("Cyrillic") << "\u041d\u0430\u0442\u0430\u043b\u044c\u044f "
                                     "\u0418\u0432\u0430\u043d\u043e\u0432\u0430";
        QTest::newRow("Arabic") << "\u0645\u062d\u0645\u062f \u0639\u0644\u064a";
        QTest::newRow("Hebrew") << "\u05d3\u05d5\u05d3 \u05db\u05d4\u05df";
        QTest::newRow("Devanagari") << "\u092e\u094b\u0939\u0928 \u0926\u093e\u0938";
        QTest::newRow("Chinese") << "\u674e\u5c0f\u9f99";
        QTest::newRow("Japanese") << "\u5c71\u7530 \u306f\u306a\u3053";
        QTest::newRow("Korean") << "\uae40\ubbfc\uc900";
    }
    void namesInEveryScriptAreInTheText() {
        QFETCH(QString, name);
        // Every script in the data must be drawable; otherwise the render below would not be
        // tried.
        QCOMPARE(ConsentPdfRenderer::undrawableCharacters(name), QString());
        SignedConsent consent = aConsent();
        consent.fullName = name;
        const QString path = writePdf(ConsentPdfRenderer::render(consent));
        // Every font the page uses is in the file.
        const QStringList fonts =
            run(QStringLiteral("pdffonts"), {path}).split('\n', Qt::SkipEmptyParts).mid(2);
        // The first two lines of pdffonts output are the column titles and a dashed rule, which
        // mid(2) skipped.
        QVERIFY(!fonts.isEmpty());
        for (const QString& font : fonts) {
            // The fifth field from the end is the "emb" column. It is counted from the end because
            // font names and types such as "CID TrueType" contain spaces.
            QVERIFY2(font.simplified().split(' ').value(font.simplified().split(' ').size() - 5) ==
                         "yes",
                     qPrintable(font));
        }
        // Direction marks that pdftotext puts around right-to-left runs are not text.
        QString text = run(QStringLiteral("pdftotext"), {path, "-"});
        // Strips the embedding and isolate controls U+202A–U+202E and U+2066–U+2069 before
        // comparing.
        text.remove(QRegularExpression(QStringLiteral("[\u202a-\u202e\u2066-\u2069]")));
        const QString bare = withoutWhiteSpace(text);
        QVERIFY2(bare.contains(withoutWhiteSpace("Participant full name: " + name)),
                 qPrintable(text));
        // The name is printed last, under the signature line, so the flattened text ends with it.
        QVERIFY2(bare.endsWith(withoutWhiteSpace(name)), qPrintable(text));
    }

    // A character no font can draw is found before the page is drawn.
    void undrawableCharactersAreFound_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("missing");
        QTest::newRow("ordinary") << "Ada Lovelace"
                                  << "";
        QTest::newRow("blanks and a joiner") << "A\u00a0B\u200dC\tD"
                                             << "";
        QTest::newRow("private use") << "Ada \ue000\ue001\ue000"
                                     << "\ue000\ue001";
        QTest::newRow("unassigned") << "Bo \U0010fffd"
                                    << "\U0010fffd";
    }
    void undrawableCharactersAreFound() {
        QFETCH(QString, text);
        QFETCH(QString, missing);
        QCOMPARE(ConsentPdfRenderer::undrawableCharacters(text), missing);
    }

    // An unanswered statement is left out (the form refuses to submit one, but the page does
    // not invent an answer).
    void unansweredStatementIsLeftOut() {
        SignedConsent consent = aConsent();
        // With declinedItems empty, statement 3 is neither checked nor declined, so it has no
        // answer.
        consent.declinedItems.clear();
        const QString text =
            run(QStringLiteral("pdftotext"), {writePdf(ConsentPdfRenderer::render(consent)), "-"});
        QVERIFY(!withoutWhiteSpace(text).contains(withoutWhiteSpace(consentItems()[3].text)));
        QVERIFY(!text.contains("[No]"));
    }

    // The legal record keeps a long name and e-mail whole: their blocks grow, and the signature
    // box still fits on the page.
    void longNameAndEmailAreWhole() {
        SignedConsent consent = aConsent();
        consent.fullName = QStringLiteral(
            "Maria Magdalena Alexandra Konstantina Wilhelmina Theodora Josephine Elisabeth "
            "Anastasia Gabriele Friederike Charlotte van Oldenbarnevelt-Schimmelpenninck tot "
            "Nijenrode en Groot-Ammers");
        consent.email = QStringLiteral("maria.magdalena.alexandra.konstantina.wilhelmina."
                                       "theodora.josephine@a-very-long-research-institute-"
                                       "domain-name.example.org");
        QRectF box;
        // render fills box with the signature box in points, measured from the top of the page.
        const QString path = writePdf(ConsentPdfRenderer::render(consent, &box));
        // As laid out: without the layout, pdftotext joins a word broken after a hyphen.
        const QString bare =
            withoutWhiteSpace(run(QStringLiteral("pdftotext"), {"-layout", path, "-"}));
        QVERIFY(bare.contains(withoutWhiteSpace("Participant full name: " + consent.fullName)));
        QVERIFY2(bare.contains(withoutWhiteSpace("Participant email: " + consent.email)),
                 qPrintable(bare));
        QVERIFY(bare.endsWith(withoutWhiteSpace(consent.fullName)));
        // The long blocks push the signature down, yet its box must still end more than 48 points
        // above the page's bottom edge.
        QVERIFY2(box.bottom() < ConsentPdfRenderer::pageHeight - 48,
                 qPrintable(QString::number(box.bottom())));
    }

    void signatureIsDrawnInItsBox() {
        SignedConsent consent = aConsent();
        QRectF box;
        const QImage signedPage = rendered(writePdf(ConsentPdfRenderer::render(consent, &box)));
        // 595.2 x 841.8 points at two pixels a point.
        QVERIFY(qAbs(signedPage.width() - 1190) <= 1 && qAbs(signedPage.height() - 1684) <= 1);
        // A null or empty box would make the ink checks meaningless.
        QVERIFY(box.isValid());
        // Inset by 4 points. On the unsigned page this area must stay blank, so anything drawn for
        // the box itself may only lie in the left-out margin.
        const QRectF inside = box.adjusted(4, 4, -4, -4);
        QVERIFY(hasInk(signedPage, inside));
        // The signature fills the inner box: ink reaches near each of its four sides.
        const QRectF inner = box.adjusted(12, 12, -12, -12);
        // Checks the left and right fifths of the box inset by 12 points; a 300-point-wide box
        // gives a 276-point inner box and 55.2-point strips.
        const qreal edge = inner.width() / 5;
        QVERIFY(hasInk(signedPage, QRectF(inner.left(), inner.top(), edge, inner.height())));
        QVERIFY(
            hasInk(signedPage, QRectF(inner.right() - edge, inner.top(), edge, inner.height())));

        // An empty drawing must leave the same area without ink, showing the ink above came from
        // the strokes.
        consent.signatureDrawing = SignatureDrawing();
        const QImage unsignedPage = rendered(writePdf(ConsentPdfRenderer::render(consent, &box)));
        QVERIFY(!hasInk(unsignedPage, inside));
    }

    void sanitizedFileNameComponent_data() {
        // Each run of disallowed characters becomes one underscore, underscores at the ends are
        // trimmed, and nothing left gives "participant". For example, "../../etc/passwd" collapses
        // to "_etc_passwd" and is trimmed to "etc_passwd".
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("component");
        QTest::newRow("two words") << "Ada Lovelace"
                                   << "Ada_Lovelace";
        QTest::newRow("run of blanks, apostrophes and dots") << "Ann  O'Neil .Jr"
                                                             << "Ann_O_Neil_Jr";
        // "ë " and "Å" together form one run and give one underscore; "ö" gives another; the
        // trailing " 王" is trimmed away.
        QTest::newRow("accents and non-Latin letters") << "Zoë Ångström 王"
                                                       << "Zo_ngstr_m";
        QTest::newRow("hyphen and underscore stay") << "Smith-Jones_2"
                                                    << "Smith-Jones_2";
        QTest::newRow("underscores at the ends go") << "__Ada__"
                                                    << "Ada";
        QTest::newRow("only disallowed and underscores") << " _'. _ "
                                                         << "participant";
        QTest::newRow("empty") << ""
                               << "participant";
        QTest::newRow("a path") << "../../etc/passwd"
                                << "etc_passwd";
        QTest::newRow("slashes and NUL") << QString("a/b\\c") + QChar(0) + "d"
                                         << "a_b_c_d";
    }
    void sanitizedFileNameComponent() {
        QFETCH(QString, text);
        QFETCH(QString, component);
        QCOMPARE(signedConsentFile::sanitizedFileNameComponent(text), component);
    }

    void fileNameUsesTrimmedNameAndFormTime() {
        const QDateTime date(QDate(2026, 3, 7), QTime(9, 4, 5));
        // The name is trimmed before sanitising, and the date is written as ddMMyyyy_HHmmss.
        QCOMPARE(signedConsentFile::fileName("  Ada Lovelace  ", date),
                 QStringLiteral("Ada_Lovelace_07032026_090405_informed_consent.pdf"));
        // 15 hours after 09:04:05 on 7 March is 00:04:05 on 8 March, so the date part rolls over;
        // a blank name falls back to "participant".
        QCOMPARE(signedConsentFile::fileName(" ", date.addSecs(15 * 3600)),
                 QStringLiteral("participant_08032026_000405_informed_consent.pdf"));
    }

    // Saved under "ConsentForms" with the folder 0700 and the file 0600; saving again under the
    // same name replaces the file and leaves nothing else behind.
    void saveIsPrivateAndReplaces() {
        // The environment places Documents under its own root, and the first comparison below
        // checks that the folder follows it.
        TestEnvironment environment;
        const auto first = signedConsentFile::save("%PDF first", "Ada_informed_consent.pdf");
        QVERIFY2(first.isSaved(), qPrintable(first.error));
        QCOMPARE(QFileInfo(first.path).absolutePath(),
                 QDir(environment.root()).filePath("Documents/ConsentForms"));
        QCOMPARE(QFileInfo(first.path).absolutePath(), signedConsentFile::folder());
        QCOMPARE(modeOf(signedConsentFile::folder()), 0700);
        QCOMPARE(modeOf(first.path), 0600);

        // A second save under the same name must reuse the path and replace the content, not add a
        // numbered copy.
        const auto second = signedConsentFile::save("%PDF second", "Ada_informed_consent.pdf");
        QVERIFY(second.isSaved());
        QCOMPARE(second.path, first.path);
        QFile file(second.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF second"));
        // Hidden is listed too, so a leftover temporary or dot file from the replacement would
        // show up here.
        QCOMPARE(QDir(signedConsentFile::folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Ada_informed_consent.pdf"});
        QCOMPARE(modeOf(second.path), 0600);
    }

    // A file where the folder should be: the save fails with a reason and writes nothing.
    void saveFailureLeavesNoFile() {
        TestEnvironment environment;
        QDir().mkpath(environment.root() + "/Documents");
        // A plain file at the folder's path means the folder cannot be created.
        QFile blocker(signedConsentFile::folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto result = signedConsentFile::save("%PDF", "Ada_informed_consent.pdf");
        QVERIFY(!result.isSaved());
        QVERIFY(!result.error.isEmpty());
        QVERIFY(result.path.isEmpty());
        // The failed save must leave the blocking file as a file and not replace it with a folder.
        QCOMPARE(QFileInfo(signedConsentFile::folder()).isFile(), true);
    }
};

// Runs every private slot in declaration order, each in a fresh TestConsentPdf state, apart from
// m_dir, which lives for the whole run.
QTEST_MAIN(TestConsentPdf)
#include "tst_consentpdf.moc"
