#pragma once

#include <QList>
#include <QSet>
#include <QString>

// One statement of the consent form, answered Yes or No by the participant.
struct ConsentItem {
    int id = 0;
    QString text;

    friend bool operator==(const ConsentItem&, const ConsentItem&) = default;
};

// The five statements of the form, in the order they are shown and printed (ids 0 to 4).
const QList<ConsentItem>& consentItems();

// The statements that must be answered Yes for the person to take part.
const QSet<int>& mandatoryYesConsentItemIDs();
