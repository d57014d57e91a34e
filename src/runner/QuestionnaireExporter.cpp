/*
 * Builds and writes the JSON export of a finished q1 to q3 answer set. exportAnswers sorts the
 * rows by question id, fills an ExportFile and encodes it by hand with quoted. It then makes the
 * root folder and the participant folder through privateFiles and writes a file named from the
 * sanitised folder name, the local date and time, and the slot. sanitizedFileComponent, with
 * isKept, decides which characters survive in each path component.
 */
#include "runner/QuestionnaireExporter.h"

#include "catalogue/InternetDateTime.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/PrivateFiles.h"
#include "store/Answers.h"
#include "store/Participant.h"
#include "store/StoreLogging.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>

namespace QuestionnaireExporter {
namespace {

// A character survives in a path component when it is "_" or "-", or when it falls in a Unicode
// letter, mark or number category; spaces, punctuation, symbols and separators split the text
// instead.
bool isKept(char32_t c) {
    if (c == U'_' || c == U'-') {
        return true;
    }
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// A JSON string: the usual escapes, "/" as "\/", other text as UTF-8.
QByteArray quoted(const QString& text) {
    QByteArray out("\"");
    // Walking code points rather than UTF-16 units keeps a surrogate pair together, so a character
    // beyond the BMP becomes one UTF-8 sequence.
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'/':
            out += "\\/";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')).toLatin1();
            } else {
                out += QString::fromUcs4(&c, 1).toUtf8();
            }
        }
    }
    out += '"';
    return out;
}

} // namespace

QString sessionTitle(QuestionnaireSlot slot) {
    switch (slot) {
    case QuestionnaireSlot::q1:
        return QStringLiteral("Session 1 \u2013 Pre-session (Long Questionnaire)");
    case QuestionnaireSlot::q2:
        return QStringLiteral("Session 2 \u2013 Post-presentation (Short Questionnaire)");
    case QuestionnaireSlot::q3:
        return QStringLiteral("Session 3 \u2013 Post-recovery (Short + Recovery Questionnaire)");
    // The intake has no title and falls through to the empty return; exportAnswers turns q0 away
    // before asking.
    case QuestionnaireSlot::q0:
        break;
    }
    return {};
}

QString participantFolderName(const Participant* participant) {
    // A null participant and one without a code both give "no_PPID"; a code of only spaces trims
    // to empty, which sanitizedFileComponent later turns into "participant".
    const std::optional<QString> code = participant ? participant->participantCode() : std::nullopt;
    if (!code) {
        return QStringLiteral("no_PPID");
    }
    return code->trimmed();
}

QString sanitizedFileComponent(const QString& text) {
    QStringList pieces;
    QString piece;
    // Kept characters grow the current run, and any other character closes a non-empty run, so
    // several in a row leave no empty pieces. Example: " Ana  Pérez!" gives the runs "Ana" and
    // "Pérez", joined as "Ana_Pérez".
    for (const char32_t c : text.toUcs4()) {
        if (isKept(c)) {
            piece += QString::fromUcs4(&c, 1);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    const QString joined = pieces.join(QLatin1Char('_'));
    return joined.isEmpty() ? QStringLiteral("participant") : joined;
}

QString exportDirectory(const Participant* participant) {
    // Sanitising keeps "/" and "." out of the last component, so a code such as "a/b" becomes the
    // single folder "a_b".
    return QDir(AppPaths::documents())
        .filePath(QStringLiteral("KorvixVantaline/") +
                  sanitizedFileComponent(participantFolderName(participant)));
}

std::pair<QString, QString> timestampComponents(const QDateTime& instant) {
    // The instant is converted to local time and then formatted with the C locale, so the digits
    // stay ASCII whatever the system locale is; "-" stands in for ":" in the time.
    const QDateTime local = instant.toLocalTime();
    const QLocale posix = QLocale::c();
    return {posix.toString(local, QStringLiteral("yyyy-MM-dd")),
            posix.toString(local, QStringLiteral("HH-mm-ss"))};
}

QByteArray encode(const ExportFile& file) {
    // The keys appear in alphabetical order because they are written in that order, not because
    // anything sorts them. An empty list still gets a blank line between its brackets.
    QByteArray out("{\n  \"answers\" : [");
    if (file.answers.isEmpty()) {
        out += "\n\n  ]";
    } else {
        for (qsizetype i = 0; i < file.answers.size(); ++i) {
            const AnswerEntry& entry = file.answers.at(i);
            // The first entry only opens a new line and each later one is preceded by a comma, so
            // no trailing comma appears.
            out += i == 0 ? "\n" : ",\n";
            out += "    {\n      \"answer\" : " + quoted(entry.answer) +
                   ",\n      \"question\" : " + quoted(entry.question) + "\n    }";
        }
        out += "\n  ]";
    }
    out += ",\n  \"completedAt\" : " + quoted(file.completedAt);
    out += ",\n  \"session\" : " + quoted(file.session) + "\n}";
    return out;
}

bool exportAnswers(const Answers* answers, QuestionnaireSlot slot, const Participant* participant) {
    // The intake and a missing set return false before the clock or the disk is touched.
    if (slot == QuestionnaireSlot::q0 || answers == nullptr) {
        return false;
    }
    QList<const Answer*> rows(answers->answers().cbegin(), answers->answers().cend());
    // Plain code-point order of the normalised ids; equal ids keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const Answer* a, const Answer* b) {
        // Comparing the UCS-4 lists goes code point by code point, so "q10" sorts before "q2".
        return a->id().normalized(QString::NormalizationForm_C).toUcs4() <
               b->id().normalized(QString::NormalizationForm_C).toUcs4();
    });
    ExportFile file;
    for (const Answer* row : rows) {
        // An unanswered row is exported with an empty answer string.
        file.answers.append({row->questionText(), row->answer().value_or(QString())});
    }
    const QString folderName = participantFolderName(participant);
    file.session = sessionTitle(slot);
    file.completedAt =
        internetDateTime::format(QDateTime::fromMSecsSinceEpoch(Clock::shared()->nowMs()));
    const QByteArray bytes = encode(file);

    const QString directory = exportDirectory(participant);
    // The documents folder is made with ordinary permissions. The KorvixVantaline root and then
    // the participant folder go through makeFolder, where an empty reason means success, and the
    // participant folder is tried only after the root succeeded.
    QDir().mkpath(AppPaths::documents());
    const QString root = QDir(AppPaths::documents()).filePath(QStringLiteral("KorvixVantaline"));
    QString reason = privateFiles::makeFolder(root);
    if (reason.isEmpty()) {
        reason = privateFiles::makeFolder(directory);
    }
    if (!reason.isEmpty()) {
        qCWarning(lcStore).noquote() << "Answer export not written:" << reason;
        return false;
    }
    const auto [date, time] =
        timestampComponents(QDateTime::fromMSecsSinceEpoch(Clock::shared()->nowMs()));
    // The name is the sanitised folder name, the date, the time and "q" followed by the slot's
    // numeric value, joined by "_", with ".json" appended.
    const QString name = QStringList{sanitizedFileComponent(folderName), date, time,
                                     QStringLiteral("q%1").arg(int(slot))}
                             .join(QLatin1Char('_')) +
                         QStringLiteral(".json");
    // A failed write is logged in the same way as a failed folder and returns false.
    reason = privateFiles::write(QDir(directory).filePath(name), bytes);
    if (!reason.isEmpty()) {
        qCWarning(lcStore).noquote() << "Answer export not written:" << reason;
        return false;
    }
    return true;
}

} // namespace QuestionnaireExporter
