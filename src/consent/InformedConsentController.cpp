/*
 * Drives the informed consent form. It keeps the typed name, e-mail and signature and the Yes/No
 * answers, and reports what is missing. On submit it renders the signed PDF, saves it, copies the
 * information letter and hands both to the mail app. Every property change is forwarded into one
 * formChanged signal. The open mail draft blocks further submits until handleConsentMailResult
 * clears it.
 */
#include "consent/InformedConsentController.h"

#include "consent/ConsentPdfRenderer.h"
#include "consent/ConsentTexts.h"
#include "consent/InformationLetter.h"
#include "consent/SignedConsentFile.h"
#include "platform/Clock.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// QSet has no defined order, so the ids are sorted for the view: {3, 0, 1} becomes [0, 1, 3].
QList<int> sorted(const QSet<int>& ids) {
    QList<int> list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// The consent date is taken once, when the controller is built. The form, the PDF and the saved
// file name therefore show the same date, however long filling in takes.
InformedConsentController::InformedConsentController(QObject* parent)
    : QObject(parent), m_consentDate(QDateTime::fromMSecsSinceEpoch(Clock::shared()->nowMs())),
      m_letterResource(informationLetter::resourcePath()) {
    // Each of these five change signals also raises formChanged, so bindings on completeness or
    // error texts refresh from one signal.
    connect(this, &InformedConsentController::answersChanged, this,
            &InformedConsentController::formChanged);
    connect(this, &InformedConsentController::fullNameChanged, this,
            &InformedConsentController::formChanged);
    connect(this, &InformedConsentController::emailChanged, this,
            &InformedConsentController::formChanged);
    connect(this, &InformedConsentController::signatureDrawingChanged, this,
            &InformedConsentController::formChanged);
    connect(this, &InformedConsentController::hasAttemptedSubmitChanged, this,
            &InformedConsentController::formChanged);
    // The composer reports how the mail app finished. The handler turns that outcome into an alert
    // or a return home.
    connect(&m_composer, &ConsentMailComposer::finished, this,
            &InformedConsentController::handleConsentMailResult);
}

QString InformedConsentController::consentDateText() const {
    return consentTexts::formattedConsentDate(m_consentDate);
}
QString InformedConsentController::researcherLine() const {
    return consentTexts::researcherLine();
}
QString InformedConsentController::letterBeforeBold() const {
    return consentTexts::letterBeforeBold();
}
QString InformedConsentController::letterBoldPhrase() const {
    return consentTexts::letterBoldPhrase();
}
QString InformedConsentController::letterAfterBold() const {
    return consentTexts::letterAfterBold();
}

// Each statement becomes a map with "id" and "text" keys, in the list's order, for the view.
QVariantList InformedConsentController::consentItemList() const {
    QVariantList list;
    for (const ConsentItem& item : consentItems()) {
        list.append(
            QVariantMap{{QStringLiteral("id"), item.id}, {QStringLiteral("text"), item.text}});
    }
    return list;
}

QList<int> InformedConsentController::checkedItemList() const {
    return sorted(m_checkedItems);
}
QList<int> InformedConsentController::declinedItemList() const {
    return sorted(m_declinedItems);
}

// Stores the name as typed, untrimmed; trimming happens in the checks and when the PDF is made.
// Equal input emits nothing.
void InformedConsentController::setFullName(const QString& fullName) {
    if (fullName == m_fullName) {
        return;
    }
    m_fullName = fullName;
    emit fullNameChanged();
}

void InformedConsentController::setEmail(const QString& email) {
    if (email == m_email) {
        return;
    }
    m_email = email;
    emit emailChanged();
}

void InformedConsentController::setSignatureDrawing(const SignatureDrawing& drawing) {
    if (drawing == m_signatureDrawing) {
        return;
    }
    m_signatureDrawing = drawing;
    emit signatureDrawingChanged();
}

void InformedConsentController::setLetterResource(const QString& resource) {
    if (resource == m_letterResource) {
        return;
    }
    m_letterResource = resource;
    emit letterResourceChanged();
}

bool InformedConsentController::isValidEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email.trimmed()).hasMatch();
}

// A separate test: an address can pass isValidEmail and still fail here, because the hand-off
// cannot carry it.
bool InformedConsentController::isMailableEmail(const QString& email) {
    return MailHandOff::canCarryAddress(email.trimmed());
}

// On an empty field the error stays hidden until a submit has been tried. After that, it shows
// whenever either test fails.
bool InformedConsentController::showsEmailError() const {
    return (m_hasAttemptedSubmit || !m_email.isEmpty()) &&
           (!isValidEmail(m_email) || !isMailableEmail(m_email));
}

QString InformedConsentController::emailErrorText() const {
    // Gives the specific message only when the address is well formed but not mailable. Every
    // other failing case gets the general message.
    if (isValidEmail(m_email) && !isMailableEmail(m_email)) {
        return QStringLiteral("The mail app cannot take this address safely: use only letters, "
                              "digits and . _ + - around the @.");
    }
    return QStringLiteral("The email address is not valid.");
}

namespace {

// The characters that no font can draw, separated by blanks, or empty.
QString undrawableNameCharacters(const QString& fullName) {
    // Each missing character comes back as one code point, so a character outside the basic plane
    // is listed whole. For example, missing "ab" gives "a b".
    const QList<uint> missing =
        ConsentPdfRenderer::undrawableCharacters(fullName.trimmed()).toUcs4();
    QStringList listed;
    for (const uint c : missing) {
        const char32_t character = c;
        listed.append(QString::fromUcs4(&character, 1));
    }
    return listed.join(QLatin1Char(' '));
}

} // namespace

// Empty when every character of the trimmed name can be drawn, which includes an empty name.
QString InformedConsentController::nameErrorText() const {
    const QString missing = undrawableNameCharacters(m_fullName);
    return missing.isEmpty()
               ? QString()
               : QStringLiteral("The consent form cannot print these characters of the name: ") +
                     missing;
}

// Runs the same tests as submitConsent but raises no alert, so the view can enable or disable
// submitting. QSet's contains on a set is true only when both mandatory ids are in the Yes set.
bool InformedConsentController::isFormComplete() const {
    const bool everyStatementAnswered =
        std::all_of(consentItems().begin(), consentItems().end(), [this](const ConsentItem& item) {
            return m_checkedItems.contains(item.id) || m_declinedItems.contains(item.id);
        });
    return !m_fullName.trimmed().isEmpty() && nameErrorText().isEmpty() && isValidEmail(m_email) &&
           isMailableEmail(m_email) && everyStatementAnswered &&
           m_checkedItems.contains(mandatoryYesConsentItemIDs()) && hasSignature();
}

// Tapping the answer already chosen clears it; choosing the other answer moves the id across. So
// an id is never in both sets. An id with no statement is stored all the same.
void InformedConsentController::toggleConsentAnswer(int id, Answer answer) {
    QSet<int>& chosen = answer == Answer::Yes ? m_checkedItems : m_declinedItems;
    QSet<int>& other = answer == Answer::Yes ? m_declinedItems : m_checkedItems;
    if (chosen.contains(id)) {
        chosen.remove(id);
    } else {
        chosen.insert(id);
        other.remove(id);
    }
    emit answersChanged();
}

void InformedConsentController::clearSignature() {
    setSignatureDrawing(SignatureDrawing());
}

void InformedConsentController::submitConsent() {
    // The mail app has the draft: a second tap does not hand it over twice.
    if (m_mailDraft) {
        return;
    }
    // Set once and never reset here, so the e-mail error stays visible from the first attempt on.
    if (!m_hasAttemptedSubmit) {
        m_hasAttemptedSubmit = true;
        emit hasAttemptedSubmitChanged();
    }
    // The checks run in a fixed order and only the first failure is shown: answers, mandatory Yes,
    // address form, mail hand-off, name, printable name, signature.
    for (const ConsentItem& item : consentItems()) {
        if (!m_checkedItems.contains(item.id) && !m_declinedItems.contains(item.id)) {
            setAlertMessage(QStringLiteral(
                "You have not specified whether you consent to (some) of the terms. Please tick "
                "either yes or no to proceed."));
            return;
        }
    }
    // A No on statement 0 or 1 is caught here, even when every statement has an answer.
    if (!m_checkedItems.contains(mandatoryYesConsentItemIDs())) {
        setAlertMessage(QStringLiteral("The first two permissions are required for participation. "
                                       "Please tick yes for both to proceed."));
        return;
    }
    if (!isValidEmail(m_email)) {
        setAlertMessage(QStringLiteral("Please enter a valid email address before proceeding."));
        return;
    }
    if (!isMailableEmail(m_email)) {
        setAlertMessage(QStringLiteral(
            "The mail app cannot take this email address safely. Please use only letters, digits "
            "and . _ + - around the @ before proceeding."));
        return;
    }
    if (m_fullName.trimmed().isEmpty()) {
        setAlertMessage(
            QStringLiteral("Please enter the participant's full name before proceeding."));
        return;
    }
    if (const QString missing = undrawableNameCharacters(m_fullName); !missing.isEmpty()) {
        setAlertMessage(QStringLiteral("The consent form cannot print these characters of the "
                                       "name: %1. Please enter the name without them before "
                                       "proceeding.")
                            .arg(missing));
        return;
    }
    if (!hasSignature()) {
        setAlertMessage(QStringLiteral("Please add a signature before proceeding."));
        return;
    }
    prepareConsentMail();
}

// The name and e-mail are trimmed once, and the same values go into the PDF, the file name and the
// mail.
void InformedConsentController::prepareConsentMail() {
    const QString name = m_fullName.trimmed();
    const QString email = m_email.trimmed();
    const QByteArray pdf = ConsentPdfRenderer::render({
        .consentDate = m_consentDate,
        .fullName = name,
        .email = email,
        .items = consentItems(),
        .checkedItems = m_checkedItems,
        .declinedItems = m_declinedItems,
        .signatureDrawing = m_signatureDrawing,
    });
    const auto saved =
        signedConsentFile::save(pdf, signedConsentFile::fileName(name, m_consentDate));
    // On failure no draft is set, so the person can submit again.
    if (!saved.isSaved()) {
        setAlertMessage(QStringLiteral("Could not create the signed consent PDF: ") + saved.error);
        return;
    }
    // The path is kept as soon as the PDF is saved. If a later step fails, the file stays on disk.
    m_savedPdfPath = saved.path;
    const QString letter = informationLetter::fileCopy(m_letterResource);
    if (letter.isEmpty()) {
        setAlertMessage(
            QStringLiteral("Could not find the information letter PDF in the app bundle."));
        return;
    }
    // Checked only after the PDF is saved, which is why this alert can say the copy stays local.
    if (!ConsentMailComposer::canSendMail()) {
        setAlertMessage(QStringLiteral("This tablet is not configured to send emails from inside "
                                       "the app. The copy will be saved locally."));
        return;
    }
    // The draft is set before the hand-off. This marks the mail as open and makes further submits
    // return early until the composer reports back.
    setMailDraft(ConsentMailDraft::make(name, email, saved.path, letter));
    m_composer.open(*m_mailDraft);
}

void InformedConsentController::handleConsentMailResult(const ConsentMailResult& result) {
    // Cleared first, whatever the outcome, so the form can be submitted again and the view sees
    // the mail as closed.
    setMailDraft(std::nullopt);
    using Outcome = ConsentMailResult::Outcome;
    switch (result.outcome) {
    case Outcome::failedWithError:
        setAlertMessage(QStringLiteral("The mail app could not send the consent form: ") +
                        result.error);
        return;
    case Outcome::cancelled:
        setAlertMessage(
            QStringLiteral("The email was cancelled. The signed PDF remains saved locally."));
        return;
    case Outcome::saved:
        setAlertMessage(QStringLiteral("The email draft was saved in the mail app."));
        return;
    // Only a sent mail leaves the form; every other outcome keeps the form and tells the person
    // why.
    case Outcome::sent:
        emit goHomeRequested();
        return;
    case Outcome::failed:
        setAlertMessage(QStringLiteral(
            "The mail app could not send the consent form. The signed PDF remains saved locally."));
        return;
    case Outcome::other:
        // Falls through to the general message after the switch.
        break;
    }
    setAlertMessage(QStringLiteral("The mail app finished. The signed PDF remains saved locally."));
}

void InformedConsentController::dismissAlert() {
    setAlertMessage({});
}

// An equal, non-empty message emits twice: once emptied and once with the text. An equal empty
// message returns without a signal.
void InformedConsentController::setAlertMessage(const QString& message) {
    if (message == m_alertMessage) {
        // The same failure twice is still told twice: the alert closes and opens again.
        if (!message.isEmpty()) {
            m_alertMessage.clear();
            emit alertMessageChanged();
        } else {
            return;
        }
    }
    m_alertMessage = message;
    emit alertMessageChanged();
}

// isMailOpenChanged fires only when a draft appears or disappears, not when one draft replaces
// another.
void InformedConsentController::setMailDraft(std::optional<ConsentMailDraft> draft) {
    const bool wasOpen = m_mailDraft.has_value();
    m_mailDraft = std::move(draft);
    if (wasOpen != m_mailDraft.has_value()) {
        emit isMailOpenChanged();
    }
}
