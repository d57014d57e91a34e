/*
 * Holds one question's stored values and its answer, and converts the answer into the JSON record
 * a questionnaire submission carries. Every setter goes through write with the field's change
 * signal, and QML reads the optional fields as variants. submissionJSON trims the answer and asks
 * selectedCodes for its numeric codes: a whole number for range questions, or 1-based option
 * positions otherwise. An empty answer is marked null, with a reason.
 */
#include "store/Answer.h"

#include <QRegularExpression>
#include <charconv>

// Delegates to the Stored constructor, so both ways of building fill the same single struct.
Answer::Answer(QString id, QString questionText, std::optional<QStringList> answerOptions,
               std::optional<AnswerRange> answerRange, std::optional<QString> answerType,
               std::optional<QString> answer, QObject* parent)
    : Answer(Stored{std::move(id), std::move(questionText), std::move(answerOptions), answerRange,
                    std::move(answerType), std::move(answer)},
             parent) {}

Answer::Answer(Stored values, QObject* parent)
    : PersistentModel(parent), m_stored(std::move(values)) {}

void Answer::setId(const QString& id) {
    write(m_stored.id, id, &Answer::idChanged);
}

void Answer::setQuestionText(const QString& text) {
    write(m_stored.questionText, text, &Answer::questionTextChanged);
}

void Answer::setAnswerOptions(const std::optional<QStringList>& options) {
    write(m_stored.answerOptions, options, &Answer::answerOptionsChanged);
}

void Answer::setAnswerRange(const std::optional<AnswerRange>& range) {
    write(m_stored.answerRange, range, &Answer::answerRangeChanged);
}

void Answer::setAnswerType(const std::optional<QString>& type) {
    write(m_stored.answerType, type, &Answer::answerTypeChanged);
}

void Answer::setAnswer(const std::optional<QString>& answer) {
    write(m_stored.answer, answer, &Answer::answerChanged);
}

QVariant Answer::answerRangeValue() const {
    if (!m_stored.answerRange) {
        return {};
    }
    // A range of 1 to 7, for example, reads in QML as the list [1, 7].
    return QVariantList{m_stored.answerRange->lower, m_stored.answerRange->upper};
}

namespace {

// A whole number: an optional sign and at least one digit, nothing else, within 64 bits.
std::optional<qint64> wholeNumber(const QString& text) {
    // The pattern is anchored at both ends, so "4.5", " 12" or "1e3" fail here and fall through to
    // the option lookup in selectedCodes.
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    QByteArray digits = text.toLatin1();
    if (digits.startsWith('+')) {
        // std::from_chars does not accept a leading plus, so it is dropped first and "+7" yields
        // 7, as "7" does.
        digits.remove(0, 1);
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.cbegin(), digits.cend(), value);
    // A digit string too long for 64 bits, such as twenty nines, matches the pattern but fails
    // here with an out-of-range error, giving no number.
    if (error != std::errc() || end != digits.cend()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QList<qint64> Answer::selectedCodes(const QString& text) const {
    if (text.isEmpty()) {
        return {};
    }
    // A range question reads the text as one number first; a text that is not a whole number still
    // goes on to the option match below.
    if (m_stored.answerRange) {
        if (auto number = wholeNumber(text)) {
            return {*number};
        }
    }
    if (!m_stored.answerOptions || m_stored.answerOptions->isEmpty()) {
        return {};
    }
    QList<qint64> codes;
    // Options are matched by their exact text after each piece is trimmed. With options Yes, No,
    // Maybe, the text "No; Maybe" gives codes 2 and 3. A piece matching no option is skipped, and
    // a repeated option text maps to its first position.
    for (const QString& rawPiece : text.split(u';', Qt::SkipEmptyParts)) {
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty()) {
            continue;
        }
        const qsizetype index = m_stored.answerOptions->indexOf(piece);
        if (index >= 0) {
            codes.append(index + 1);
        }
    }
    return codes;
}

JSONValue Answer::optionsJSON() const {
    QList<JSONValue> options;
    for (const QString& option : m_stored.answerOptions.value_or(QStringList())) {
        options.append(JSONValue::string(option));
    }
    return JSONValue::array(options);
}

JSONValue Answer::submissionJSON() const {
    const QString text = m_stored.answer.value_or(QString()).trimmed();
    const QList<qint64> codes = selectedCodes(text);
    // An absent answer and one of only spaces both count as unanswered.
    const bool unanswered = text.isEmpty();

    // With no codes this stays a default-constructed JSONValue rather than an empty array.
    JSONValue selectedCodesValue;
    if (!codes.isEmpty()) {
        QList<JSONValue> numbers;
        for (qint64 code : codes) {
            numbers.append(JSONValue::number(static_cast<double>(code)));
        }
        selectedCodesValue = JSONValue::array(numbers);
    }
    // The type falls back to "Open" when none is stored; selected_text and null_reason are each
    // set exactly when the other is null.
    return JSONValue::object({
        {QStringLiteral("id"), JSONValue::string(m_stored.id)},
        {QStringLiteral("question"), JSONValue::string(m_stored.questionText)},
        {QStringLiteral("type"),
         JSONValue::string(m_stored.answerType.value_or(QStringLiteral("Open")))},
        {QStringLiteral("options"), optionsJSON()},
        {QStringLiteral("selected_text"), unanswered ? JSONValue::null() : JSONValue::string(text)},
        {QStringLiteral("selected_codes"), selectedCodesValue},
        {QStringLiteral("is_null"), JSONValue::boolean(unanswered)},
        {QStringLiteral("null_reason"),
         unanswered ? JSONValue::string(QStringLiteral("Participant did not answer this question."))
                    : JSONValue::null()},
    });
}
