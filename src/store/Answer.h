#pragma once

#include "protocol/JSONValue.h"
#include "store/PersistentModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The closed range a range question offers.
struct AnswerRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const AnswerRange&) const = default;
};

// One answered question of an answer set: the question as it was shown, what it offered and the
// answer given. Several chosen options are kept in one text, separated by semicolons.
class Answer final : public PersistentModel {
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(
        QString questionText READ questionText WRITE setQuestionText NOTIFY questionTextChanged)
    Q_PROPERTY(QVariant answerOptions READ answerOptionsValue NOTIFY answerOptionsChanged)
    Q_PROPERTY(QVariant answerRange READ answerRangeValue NOTIFY answerRangeChanged)
    Q_PROPERTY(QVariant answerType READ answerTypeValue NOTIFY answerTypeChanged)
    Q_PROPERTY(QVariant answer READ answerValue NOTIFY answerChanged)
public:
    // The persisted values, in their stored order: what the store writes and reads back.
    struct Stored {
        QString id;
        QString questionText;
        std::optional<QStringList> answerOptions;
        std::optional<AnswerRange> answerRange;
        std::optional<QString> answerType;
        std::optional<QString> answer;
    };

    Answer(QString id, QString questionText, std::optional<QStringList> answerOptions,
           std::optional<AnswerRange> answerRange, std::optional<QString> answerType,
           std::optional<QString> answer, QObject* parent = nullptr);
    // An answer holding `values`, not yet in any context; the store builds the ones it reads
    // this way.
    explicit Answer(Stored values, QObject* parent = nullptr);

    // Every persisted value at once, as the store writes them.
    const Stored& stored() const { return m_stored; }

    // The id of the question this answers; every set holds its own answer to a question.
    QString id() const { return m_stored.id; }
    void setId(const QString& id);
    QString questionText() const { return m_stored.questionText; }
    void setQuestionText(const QString& text);
    std::optional<QStringList> answerOptions() const { return m_stored.answerOptions; }
    void setAnswerOptions(const std::optional<QStringList>& options);
    std::optional<AnswerRange> answerRange() const { return m_stored.answerRange; }
    void setAnswerRange(const std::optional<AnswerRange>& range);
    std::optional<QString> answerType() const { return m_stored.answerType; }
    void setAnswerType(const std::optional<QString>& type);
    std::optional<QString> answer() const { return m_stored.answer; }
    void setAnswer(const std::optional<QString>& answer);

    // The answer as the questionnaire submission sends it: id, question, type, options, the
    // trimmed answer text with its option codes, or null with the reason when unanswered.
    JSONValue submissionJSON() const;
    // The offered options as a JSON array of strings (empty when there are none).
    JSONValue optionsJSON() const;
    // The codes of an answer text: the whole number of a range answer, else the 1-based
    // positions of the chosen options.
    QList<qint64> selectedCodes(const QString& text) const;

    // For QML: a list of strings, [lower, upper], or empty for none.
    QVariant answerOptionsValue() const { return optionalVariant(m_stored.answerOptions); }
    QVariant answerRangeValue() const;
    QVariant answerTypeValue() const { return optionalVariant(m_stored.answerType); }
    QVariant answerValue() const { return optionalVariant(m_stored.answer); }

signals:
    void idChanged();
    void questionTextChanged();
    void answerOptionsChanged();
    void answerRangeChanged();
    void answerTypeChanged();
    void answerChanged();

private:
    QList<PersistentModel*> ownedModels() const override { return {}; }
    void forgetDeleted(PersistentModel*) override {}

    Stored m_stored;
};
