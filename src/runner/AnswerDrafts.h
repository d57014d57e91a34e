#pragma once

#include "catalogue/Question.h"
#include "protocol/KorvixDevice.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class Answer;
class Answers;
class RunnerPages;
class RunnerRecords;

// The drafts of the open page and their stored form: what is typed, chosen or slid on the page,
// read from the answer set when the page is entered and written into it when it is left. Also
// what the drafts of the intake draw on: the devices offered for its device question and the
// photo taken for its photo question. Main thread only.
class AnswerDrafts : public QObject {
    Q_OBJECT
public:
    AnswerDrafts(RunnerRecords& records, RunnerPages& pages, QObject* parent = nullptr);

    // --- The drafts of the open page ---
    const QString& answer() const { return m_answer; }
    // A text typed or set by name: a device question's choice then goes by its label.
    void setAnswer(const QString& text);
    const QSet<QString>& selectedOptions() const { return m_selectedOptions; }
    // Chooses `option` of a multiple choice, or unchooses it with its typed text; true when it
    // is chosen now.
    bool toggleOption(const QString& option);
    // Chooses `option` of a single choice; a plain option drops the typed "Other" text.
    void selectOption(const QString& option);
    // The typed text of a single choice's "Other" option.
    const QString& openText() const { return m_openText; }
    void setOpenText(const QString& text);
    // The typed texts of a multiple choice's "Other" options.
    const QHash<QString, QString>& openTexts() const { return m_openTexts; }
    void setOpenText(const QString& option, const QString& text);
    double rangeValue() const { return m_rangeValue; }
    // A slider's value; the current question counts as touched first.
    void setRangeValue(double value);
    void markRangeTouched();
    // The range questions the slider has been moved on: their value is an answer even when it
    // is the lower bound.
    const QSet<QString>& touchedRangeQuestionIDs() const { return m_touchedRangeIDs; }
    // The photo question's draft: the camera cover's photo, kept across pages; a null image
    // clears it.
    const QImage& photo() const { return m_photo; }
    void setPhoto(const QImage& photo);
    bool hasPhoto() const { return !m_photo.isNull(); }
    // The open page's drafts make an answer (a section header always does).
    bool isOpenPageAnswered() const;
    // Why the open page's digits-only text is not acceptable; absent when it is or when the page
    // takes no digits only.
    std::optional<QString> digitsOnlyValidationMessage() const;

    // --- The intake's device question ---
    const QList<KorvixDevice>& offeredDevices() const { return m_devices; }
    void setOfferedDevices(const QList<KorvixDevice>& devices);
    // A tap on row `row`: that row's device is chosen, even when another row shows its label.
    void selectDevice(int row);
    bool isDeviceSelected(int row) const;
    // The row of the device chosen; -1 for none.
    int selectedDeviceRow() const;
    // The device chosen: the device of the row tapped, else the one the answer's label names.
    std::optional<qint64> deviceID() const;
    // The device a label names: an offered device's label, "Device <n>" or a plain id.
    std::optional<qint64> deviceID(const QString& label) const;
    // Forgets the device chosen on the open page.
    void clearDevice();

    // --- Loading and storing ---
    // Empties the drafts and fills them from the stored answer of the visible question at
    // `index`.
    void load(int index);
    void reset();
    // The stored text the drafts give for a question.
    std::optional<QString> storedText(const Question& question) const;
    // Writes the open page's drafts into its row; the question stored, absent without an answer
    // set or a visible question.
    std::optional<Question> saveOpenPage();
    // Sets the answer of the question's row, appending a row (with the question's options, range
    // and type) when it has none.
    void storeAnswer(const std::optional<QString>& text, const Question& question);
    // Clears the stored answer of the slot's question `questionId`, when it has a row.
    void clearStoredAnswer(const QString& questionId);
    // One row per question of the slot; rows of hidden questions lose their answer; empty rows
    // that belong to no question of the slot go.
    void syncAnswerRows();

    // --- The stored answers ---
    // The stored text of a question's row is not blank.
    bool hasAnswer(const Question& question) const;
    // The stored answer of a question id, trimmed; absent without a row or an answer.
    std::optional<QString> answerText(const QString& questionId) const;
    // The row of a question in a set: the first with its id and its text.
    static Answer* answerRow(const Question& question, const Answers* answers);
    // The ids of the rows with a non-blank answer, sorted.
    static QStringList answeredQuestionIDs(const Answers* answers);

signals:
    void changed();

private:
    bool isDeviceQuestion(const Question& question) const;
    void clearDrafts();

    RunnerRecords& m_records;
    RunnerPages& m_pages;
    QString m_answer;
    // The device of the device-list row tapped on the open page.
    std::optional<qint64> m_deviceID;
    QSet<QString> m_selectedOptions;
    QString m_openText;
    QHash<QString, QString> m_openTexts;
    double m_rangeValue = 0;
    QSet<QString> m_touchedRangeIDs;
    QList<KorvixDevice> m_devices;
    QImage m_photo;
};
