#pragma once

#include "consent/ConsentMailDraft.h"
#include "platform/MailHandOff.h"

// How a consent mail hand-off ended, as the form tells it.
using ConsentMailResult = MailHandOffResult;

// Hands a consent mail draft to the desktop's mail app through the app's one mail hand-off
// (`MailHandOff`): the subject, the body, the signed PDF and the letter, and the recipient.
class ConsentMailComposer : public MailHandOff {
    Q_OBJECT
public:
    using MailHandOff::MailHandOff;

    // The arguments of `xdg-email` for a consent draft.
    static QStringList arguments(const ConsentMailDraft& draft) {
        return MailHandOff::arguments(handOffDraft(draft));
    }
    void open(const ConsentMailDraft& draft) { MailHandOff::open(handOffDraft(draft)); }

private:
    static MailHandOffDraft handOffDraft(const ConsentMailDraft& draft) {
        return {draft.recipients, draft.subject, draft.body, draft.attachmentPaths};
    }
};
