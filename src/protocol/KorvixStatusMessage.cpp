#include "protocol/KorvixStatusMessage.h"

KorvixControlState KorvixControlState::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixControlState r;
    r.participants = o.optional<QList<KorvixParticipant>>("participants");
    return r;
}

KorvixStatusMessage KorvixStatusMessage::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixStatusMessage r;
    r.kind = o.optional<QString>("kind", QStringLiteral("ingress.status"));
    r.apiVersion = o.optional<QString>("api_version");
    r.tsMs = o.optional<qint64>("ts_ms");
    r.devices = o.required<QList<KorvixDevice>>("devices");
    r.participants = o.optional<QList<KorvixParticipant>>("participants");
    if (!r.participants) {
        // Older documents carry the participants inside "control"; it is looked at only then.
        if (const auto control = o.optional<KorvixControlState>("control")) {
            r.participants = control->participants;
        }
    }
    return r;
}
