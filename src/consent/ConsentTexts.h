#pragma once

#include <QDateTime>
#include <QString>

// The fixed texts that the form on screen and the signed PDF share, and the one way both show
// the consent's date.
namespace consentTexts {

// The responsible researcher, as the form's header and the PDF name them.
QString researcherName();
QString researcherEmail();
// "Responsible researcher: <name>, <e-mail>".
QString researcherLine();

// The letter on the form. The phrase between `letterBoldPhrase()`'s neighbours is shown bold:
// the letter is `letterBeforeBold() + letterBoldPhrase() + letterAfterBold()`.
QString letterBeforeBold();
QString letterBoldPhrase();
QString letterAfterBold();

// The letter's list from its heading on, without the list's indentation, as the PDF prints it.
QString studyText();

// The consent's date as people read it: the long date and the short time in the device's locale
// and time zone.
QString formattedConsentDate(const QDateTime& date);

} // namespace consentTexts
