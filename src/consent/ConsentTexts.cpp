/*
 * Holds the fixed texts that the on-screen form and the signed PDF share. The letter's list is
 * stored once, and knowThatList renders it with a bullet prefix: indented for the form, flat for
 * the PDF. That way both always show the same statements in the same order.
 */
#include "consent/ConsentTexts.h"

#include <QLocale>
#include <QStringList>

namespace consentTexts {

namespace {

// The letter's list, one statement a line; the form indents it, the PDF does not.
const QStringList& knowThatItems() {
    // Built once, on the first call. Only the last item ends with a period; the others end with
    // semicolons, as one running sentence.
    static const QStringList items{
        QStringLiteral("my participation is voluntary and I am free to withdraw at any time, "
                       "without providing a reason for doing so;"),
        QStringLiteral("my data will be treated confidentially, and the results of the research "
                       "will only be published anonymously;"),
        QStringLiteral("my data will be retained for up to 10 years after the last publication "
                       "about this study;"),
        QStringLiteral("my data can be viewed by other researchers from other institutions to "
                       "check whether the research has been conducted according to the rules;"),
        QStringLiteral("my personal data will be processed. For more information, see the "
                       "information letter and attached privacy statement;"),
        QStringLiteral("students under the supervision of one of the participating research "
                       "institutes may participate in this research and access my personal "
                       "data. They are always contractually bound by confidentiality;"),
        QStringLiteral("my physiological and subjective measurements as well as hair cortisol "
                       "results are collected for research purposes and are not intended as "
                       "medical diagnoses."),
    };
    return items;
}

// Starts with the heading and puts each item on its own line, after the given prefix. An empty
// prefix gives the bare items under the heading.
QString knowThatList(const QString& bulletPrefix) {
    QString text = QStringLiteral("I know that:");
    for (const QString& item : knowThatItems()) {
        text += QLatin1Char('\n') + bulletPrefix + item;
    }
    return text;
}

} // namespace

QString researcherName() {
    return QStringLiteral("Dr. Mira Halvorsen");
}
QString researcherEmail() {
    return QStringLiteral("m.halvorsen@vennoria-study.org");
}

// Composed from the two functions above, so the form header and the PDF line cannot disagree.
QString researcherLine() {
    return QStringLiteral("Responsible researcher: ") + researcherName() + QStringLiteral(", ") +
           researcherEmail();
}

QString letterBeforeBold() {
    return QStringLiteral("Dear participant,\n\nPlease read this form carefully. If you agree with "
                          "all the statements, please sign the form below.\n\n");
}

QString letterBoldPhrase() {
    return QStringLiteral("To be read and completed by the participant");
}

// Opens with two line breaks, leaving a blank line after the bold phrase. Its list puts four
// spaces before each bullet.
QString letterAfterBold() {
    return QStringLiteral("\n\n") + knowThatList(QStringLiteral("    \u2756 "));
}

// The same list with the same bullet, but without the leading spaces.
QString studyText() {
    return knowThatList(QStringLiteral("\u2756 "));
}

QString formattedConsentDate(const QDateTime& date) {
    // Converted to local time before formatting, so the time prints in the device's time zone. The
    // default QLocale picks the language and the date order.
    const QDateTime local = date.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace consentTexts
