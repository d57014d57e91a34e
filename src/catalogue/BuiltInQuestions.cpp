// The built-in question tables of `Question`.
#include "catalogue/Question.h"

namespace {

// Sets only id, text and answer type; every optional field stays empty and `dependencies` is an
// empty list. Ids and types are ASCII literals, read with `fromLatin1`.
Question question(const char* id, const QString& text, const char* answerType) {
    Question q;
    q.id = QString::fromLatin1(id);
    q.questionText = text;
    q.answerType = QString::fromLatin1(answerType);
    return q;
}

// Gives a "Range" question bounds and two labels, low first. `ClosedRange::make` answers none for
// bounds that are not finite or are out of order, so such a pair leaves `answerRange` empty
// instead of failing. `scale(..., -5, 5, ...)` gives the bounds -5 to 5.
Question scale(const char* id, const QString& text, double lower, double upper, const QString& low,
               const QString& high) {
    Question q = question(id, text, "Range");
    q.answerRange = ClosedRange::make(lower, upper);
    q.rangeLabels = QStringList{low, high};
    return q;
}

QList<Question> makeIntake() {
    // Each consent answer is written once and used both as an option text and as a dependency
    // condition. `equals` compares the texts, so the two must stay identical.
    const QString photoYes = QStringLiteral("Yes, they're ok with it");
    const QString photoNo = QStringLiteral("No, they prefer an emoji");

    Question device = question("intake_device",
                               QStringLiteral("Which device are you using for this participant?"),
                               "Constrained-choice");
    // This is an empty list rather than no list, so the question carries an option list from the
    // start.
    device.answerOptions = QStringList{}; // filled with Korvix's devices by the runner

    Question consent =
        question("intake_photo_consent",
                 QStringLiteral("Are they alright with having their picture taken (will be "
                                "deleted after the experiment is finished)?"),
                 "Constrained-choice");
    consent.answerOptions = QStringList{photoYes, photoNo};

    Question photo =
        question("intake_photo_capture", QStringLiteral("Take their participant photo"), "Camera");
    // The photo question and the emoji question depend on the two different answers to the consent
    // question.
    photo.dependencies = {
        {QStringLiteral("intake_photo_consent"), QuestionDependencyCondition::equals(photoYes)}};

    Question emoji = question("intake_emoji_choice", QStringLiteral("Which emoji would you like?"),
                              "Constrained-choice");
    emoji.answerOptions = QStringList{
        QStringLiteral("\U0001F642"), QStringLiteral("\U0001F60E"),   QStringLiteral("\U0001F929"),
        QStringLiteral("\U0001F60A"), QStringLiteral("\U0001F607"),   QStringLiteral("\U0001F913"),
        QStringLiteral("\U0001F9E0"), QStringLiteral("\U0001F31F"),   QStringLiteral("\U0001F525"),
        QStringLiteral("\U0001F308"), QStringLiteral("\U0001F3A4"),   QStringLiteral("\U0001F3A7"),
        QStringLiteral("\U0001F3A8"), QStringLiteral("\U0001F680"),   QStringLiteral("\U0001F33B"),
        QStringLiteral("\U0001F340"), QStringLiteral("\u26A1\uFE0F"), QStringLiteral("\U0001F499"),
    };
    emoji.dependencies = {
        {QStringLiteral("intake_photo_consent"), QuestionDependencyCondition::equals(photoNo)}};

    // The list order is the order in which the intake asks. Consent comes before the photo and
    // emoji questions that depend on it.
    return {
        device,
        question("intake_participant_id", QStringLiteral("What is their participant id?"), "Open"),
        question("intake_nickname",
                 QStringLiteral("What do they want to be called (name/nickname)?"), "Open"),
        question("intake_electrode_distance_cm",
                 QStringLiteral("What is the electrode distance for this participant (cm)?"),
                 "Open"),
        consent,
        photo,
        emoji,
    };
}

// One 1-to-5 scale, followed by a choice whose option texts are stored word for word.
QList<Question> makeSession1Fallback() {
    Question hair = question("HAIR_SAMPLE_YN", QStringLiteral("I will donate a hair sample."),
                             "Constrained-choice");
    hair.answerOptions = QStringList{
        QStringLiteral("Yes"),
        QStringLiteral("I already did this in the hair salon at Quillaby Science and give "
                       "permission to share that sample with the researchers of Vennoria."),
        QStringLiteral("No"),
    };
    return {
        scale("MAJOR_STRESSOR_INT",
              QStringLiteral("Please indicate the extent to which you were affected by a Major "
                             "life stressor."),
              1, 5, QStringLiteral("not at all"), QStringLiteral("very much")),
        hair,
    };
}

// Both scales run from -5 to 5, matching the (-5) and (+5) named in their texts.
QList<Question> makeSession2Fallback() {
    return {
        scale("mq_stress",
              QStringLiteral("Stress: from very relaxed / calm / composed / comfortable (-5) to "
                             "very nervous / tense / anxious / stressed (+5)."),
              -5, 5, QStringLiteral("very relaxed"), QStringLiteral("very nervous")),
        scale("mq_arousal",
              QStringLiteral("Arousal: from very sluggish / tired / sleepy / dull (-5) to very "
                             "active / energetic / alert / bright (+5)."),
              -5, 5, QStringLiteral("very sluggish"), QStringLiteral("very active")),
    };
}

// The age question is a 16-to-80 scale whose labels are simply its bounds.
QList<Question> makeSession3Fallback() {
    return {
        scale("interv_attractive",
              QStringLiteral("Participating in this program is attractive to me."), 1, 5,
              QStringLiteral("strongly disagree"), QStringLiteral("strongly agree")),
        scale("demog_age", QStringLiteral("What is your age?"), 16, 80, QStringLiteral("16"),
              QStringLiteral("80")),
    };
}

} // namespace

// Built once on first use (thread-safe static initialisation) and shared for the run.
const QList<Question>& Question::builtInIntake() {
    // Callers get a reference to this one list. Code that needs to change questions must copy it
    // first, because the list is const.
    static const QList<Question> table = makeIntake();
    return table;
}

const QList<Question>& Question::builtInSession1Fallback() {
    static const QList<Question> table = makeSession1Fallback();
    return table;
}

const QList<Question>& Question::builtInSession2Fallback() {
    static const QList<Question> table = makeSession2Fallback();
    return table;
}

const QList<Question>& Question::builtInSession3Fallback() {
    static const QList<Question> table = makeSession3Fallback();
    return table;
}
