#pragma once

#include "consent/ConsentItem.h"
#include "consent/ConsentMailComposer.h"
#include "consent/ConsentMailDraft.h"
#include "consent/SignatureDrawing.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The informed-consent form's state and logic: the five statements answered Yes or No, the name
// and e-mail, the signature, the checks "Done" runs in order, the signed PDF it saves and the mail
// it hands to the mail app, and what the mail's outcome leads to (an alert, or home). One per
// opening of the form; `consentDate` is the moment it was made and never changes.
class InformedConsentController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime consentDate READ consentDate CONSTANT)
    Q_PROPERTY(QString consentDateText READ consentDateText CONSTANT)
    Q_PROPERTY(QString researcherLine READ researcherLine CONSTANT)
    Q_PROPERTY(QString letterBeforeBold READ letterBeforeBold CONSTANT)
    Q_PROPERTY(QString letterBoldPhrase READ letterBoldPhrase CONSTANT)
    Q_PROPERTY(QString letterAfterBold READ letterAfterBold CONSTANT)
    // [{ "id": int, "text": string }] in id order.
    Q_PROPERTY(QVariantList consentItems READ consentItemList CONSTANT)
    Q_PROPERTY(QList<int> checkedItems READ checkedItemList NOTIFY answersChanged)
    Q_PROPERTY(QList<int> declinedItems READ declinedItemList NOTIFY answersChanged)
    Q_PROPERTY(QString fullName READ fullName WRITE setFullName NOTIFY fullNameChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(SignatureDrawing signatureDrawing READ signatureDrawing WRITE setSignatureDrawing
                   NOTIFY signatureDrawingChanged)
    Q_PROPERTY(bool hasSignature READ hasSignature NOTIFY signatureDrawingChanged)
    Q_PROPERTY(bool hasAttemptedSubmit READ hasAttemptedSubmit NOTIFY hasAttemptedSubmitChanged)
    Q_PROPERTY(bool showsEmailError READ showsEmailError NOTIFY formChanged)
    Q_PROPERTY(QString emailErrorText READ emailErrorText NOTIFY formChanged)
    Q_PROPERTY(QString nameErrorText READ nameErrorText NOTIFY fullNameChanged)
    Q_PROPERTY(bool isFormComplete READ isFormComplete NOTIFY formChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertMessageChanged)
    Q_PROPERTY(bool isMailOpen READ isMailOpen NOTIFY isMailOpenChanged)
    // Where the information letter is read from; the app's resource unless a test says otherwise.
    Q_PROPERTY(QString letterResource READ letterResource WRITE setLetterResource NOTIFY
                   letterResourceChanged)
public:
    enum class Answer { Yes, No };
    Q_ENUM(Answer)

    explicit InformedConsentController(QObject* parent = nullptr);

    QDateTime consentDate() const { return m_consentDate; }
    QString consentDateText() const;
    QString researcherLine() const;
    QString letterBeforeBold() const;
    QString letterBoldPhrase() const;
    QString letterAfterBold() const;
    QVariantList consentItemList() const;

    const QSet<int>& checkedItems() const { return m_checkedItems; }
    const QSet<int>& declinedItems() const { return m_declinedItems; }
    QList<int> checkedItemList() const;
    QList<int> declinedItemList() const;

    QString fullName() const { return m_fullName; }
    void setFullName(const QString& fullName);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    SignatureDrawing signatureDrawing() const { return m_signatureDrawing; }
    void setSignatureDrawing(const SignatureDrawing& drawing);
    bool hasSignature() const { return !m_signatureDrawing.isEmpty(); }

    bool hasAttemptedSubmit() const { return m_hasAttemptedSubmit; }
    bool showsEmailError() const;
    // The error line under the e-mail field: why the address is refused.
    QString emailErrorText() const;
    // The line under the name field while the name holds characters that no installed font can
    // draw (the PDF would show boxes for them), else empty.
    QString nameErrorText() const;
    bool isFormComplete() const;
    QString alertMessage() const { return m_alertMessage; }
    bool isMailOpen() const { return m_mailDraft.has_value(); }
    // The draft handed to the mail app, while it is open.
    const std::optional<ConsentMailDraft>& mailDraft() const { return m_mailDraft; }

    QString letterResource() const { return m_letterResource; }
    void setLetterResource(const QString& resource);

    // Whether `email`, trimmed, is an address: one "@" with text before it, and after it text, a
    // dot and more text, with no white space anywhere.
    static bool isValidEmail(const QString& email);
    // Whether the mail app can be handed `email`, trimmed, as that one recipient and nothing more
    // (a valid address may still hold a quote or comma that a mail app reads as more).
    static bool isMailableEmail(const QString& email);

    // Tapping Yes or No: the tapped answer is unticked when it was ticked, else it is ticked and
    // the other one unticked.
    Q_INVOKABLE void toggleConsentAnswer(int id, InformedConsentController::Answer answer);
    Q_INVOKABLE void clearSignature();
    // "Done": the checks in order, the first failure in the alert; then the PDF and the mail.
    Q_INVOKABLE void submitConsent();
    Q_INVOKABLE void dismissAlert();

    // Saves the signed PDF, then hands the mail over, or says in the alert why not.
    void prepareConsentMail();
    // The mail app's outcome: home when sent, else the alert that says what happened.
    void handleConsentMailResult(const ConsentMailResult& result);
    // The path of the PDF the last submit saved (empty before).
    QString savedPdfPath() const { return m_savedPdfPath; }

signals:
    void answersChanged();
    void fullNameChanged();
    void emailChanged();
    void signatureDrawingChanged();
    void hasAttemptedSubmitChanged();
    void formChanged();
    void alertMessageChanged();
    void isMailOpenChanged();
    void letterResourceChanged();
    void goHomeRequested();

private:
    void setAlertMessage(const QString& message);
    void setMailDraft(std::optional<ConsentMailDraft> draft);

    QDateTime m_consentDate;
    QSet<int> m_checkedItems;
    QSet<int> m_declinedItems;
    QString m_fullName;
    QString m_email;
    SignatureDrawing m_signatureDrawing;
    std::optional<ConsentMailDraft> m_mailDraft;
    QString m_alertMessage;
    bool m_hasAttemptedSubmit = false;
    QString m_letterResource;
    QString m_savedPdfPath;
    ConsentMailComposer m_composer;
};
