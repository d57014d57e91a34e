/*
 * Builds the consent mail from the form's name and e-mail and the two attachment paths, and puts
 * the trimmed name into both the subject and the greeting.
 */
#include "consent/ConsentMailDraft.h"

ConsentMailDraft ConsentMailDraft::make(const QString& fullName, const QString& email,
                                        const QString& signedPdfPath, const QString& letterPath) {
    // The name is trimmed once so the subject and the greeting carry the same text. The address is
    // trimmed separately for the recipient list.
    const QString name = fullName.trimmed();
    return {
        .id = QUuid::createUuid(),
        .recipients = {email.trimmed()},
        .subject = QStringLiteral(
                       "Informed Consent form van deelname Vennoria experiment op Quillaby voor ") +
                   name,
        .body =
            QStringLiteral("Geachte ") + name +
            QStringLiteral(",\n\nHartelijk dank voor je deelname aan het Vennoria experiment op "
                           "Quillaby. Bijgevoegd vind je jouw 'Informed Consent' formulier en de "
                           "informatiebrief met meer informatie over de studie. \n\nMet "
                           "vriendelijke groet,\nHet Vennoria onderzoeksteam"),
        .attachmentPaths = {signedPdfPath, letterPath},
    };
}
