/*
 * Holds the consent form's fixed statements and the set of statements that must be answered Yes.
 * Both are built once, on the first call, and returned by const reference, so every caller shares
 * the same list and set.
 */
#include "consent/ConsentItem.h"

// The ids run 0 to 4 in list order. The answer sets and the mandatory set refer to statements by
// these ids.
const QList<ConsentItem>& consentItems() {
    static const QList<ConsentItem> items{
        {0, QStringLiteral("I have read the information letter. I was given an opportunity to ask "
                           "questions. My questions have been answered satisfactorily. I had "
                           "enough time to decide whether I would participate.")},
        {1, QStringLiteral("I want to participate in this study. I consent to the researchers "
                           "collecting and using my data. The researchers are only doing this to "
                           "answer the research question of this study.")},
        {2, QStringLiteral("I give permission for a small hair sample to be collected and analysed "
                           "for hair cortisol concentration.")},
        {3, QStringLiteral("[If applicable] I give permission to be contacted for follow-up "
                           "research.")},
        {4, QStringLiteral("[If applicable] I give permission for my pseudonymized data (without "
                           "my name and e-mail address) for similar research together with or by "
                           "other research institutions.")},
    };
    return items;
}

const QSet<int>& mandatoryYesConsentItemIDs() {
    // Ids 0 and 1 are the first two statements: having read the letter and agreeing to take part.
    static const QSet<int> ids{0, 1};
    return ids;
}
