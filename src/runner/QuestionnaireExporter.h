#pragma once

#include "protocol/QuestionnaireSlot.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>

class Answers;
class Participant;

// Writes a finished questionnaire (q1 to q3, never the intake) as one JSON file under the
// documents folder, "KorvixVantaline/<participant folder>/", so that researchers can collect the
// answers without the host. The file is replaced whole or not at all; folders are the user's
// only (0700), files too (0600). A failure is logged with its reason and the finishing goes on;
// the caller learns only whether the file was written (to keep the set's export pending when it
// was not). Main thread only; holds nothing between calls.
namespace QuestionnaireExporter {

struct AnswerEntry {
    QString question;
    QString answer;
};

struct ExportFile {
    QString session;
    QString completedAt;
    QList<AnswerEntry> answers;
};

// Writes the file of a set of q1 to q3, stamped with the time of the call; returns whether it was
// written (false for the intake, which has none).
bool exportAnswers(const Answers* answers, QuestionnaireSlot slot, const Participant* participant);

// "<documents>/KorvixVantaline/<sanitised folder name>"; not created here.
QString exportDirectory(const Participant* participant);
// The participant code without surrounding white space, or "no_PPID" without a code.
QString participantFolderName(const Participant* participant);
// The text made one safe path component: runs of letters, marks, digits, "_" and "-" joined by
// "_"; "participant" when none remains.
QString sanitizedFileComponent(const QString& text);
// The local date ("yyyy-MM-dd") and time ("HH-mm-ss") of `instant`.
std::pair<QString, QString> timestampComponents(const QDateTime& instant);
// The session title of a slot; empty for the intake.
QString sessionTitle(QuestionnaireSlot slot);
// The file's bytes: sorted keys, two-space indent, " : ", "/" escaped, no final newline.
QByteArray encode(const ExportFile& file);

} // namespace QuestionnaireExporter
