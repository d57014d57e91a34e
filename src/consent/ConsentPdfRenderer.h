#pragma once

#include "consent/ConsentItem.h"
#include "consent/SignatureDrawing.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

// What a signed consent PDF records, as the form held it when it was submitted.
struct SignedConsent {
    QDateTime consentDate;
    QString fullName; // trimmed
    QString email;    // trimmed
    QList<ConsentItem> items;
    QSet<int> checkedItems;
    QSet<int> declinedItems;
    SignatureDrawing signatureDrawing;
};

// Draws the signed consent form on one A4 page (595.2 x 841.8 points) with Qt's PDF writer: the
// title, the date, the participant's name and e-mail, the researcher, the study text, every
// answered statement with "[Yes]" or "[No]", and the signature in its box above a line with the
// name under it. It needs no display.
class ConsentPdfRenderer {
public:
    static constexpr qreal pageWidth = 595.2;
    static constexpr qreal pageHeight = 841.8;
    static constexpr qreal margin = 48;

    // The PDF; `signatureBox`, when given, receives where the signature's box was drawn, in
    // points from the page's top left corner.
    static QByteArray render(const SignedConsent& consent, QRectF* signatureBox = nullptr);

    // The characters of `text` that no installed font can draw (each once, in order): the page
    // would show an empty box for them, and the record would lose them.
    static QString undrawableCharacters(const QString& text);
};
