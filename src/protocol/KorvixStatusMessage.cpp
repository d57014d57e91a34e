/*
 * Reads status documents, and the "control" object inside them, through any view of a parsed
 * value. `fromJson` wraps a `Json` tree in a `TreeView` and calls the same `readFrom`, so both
 * ways of parsing share one definition. Each reader is instantiated for the tree view and the
 * element view.
 */
#include "protocol/KorvixStatusMessage.h"

#include "protocol/JsonElementView.h"

template <typename View>
KorvixControlState KorvixControlState::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    KorvixControlState r;
    r.participants = o.template optional<QList<KorvixParticipant>>("participants");
    return r;
}

template <typename View>
KorvixStatusMessage KorvixStatusMessage::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    KorvixStatusMessage r;
    // A document without "kind" reads as "ingress.status", the same default the struct holds.
    r.kind = o.template optional<QString>("kind", QStringLiteral("ingress.status"));
    r.apiVersion = o.template optional<QString>("api_version");
    r.tsMs = o.template optional<qint64>("ts_ms");
    // Only "devices" is required: a document without it fails to decode, while every other key may
    // be absent.
    r.devices = o.template required<QList<KorvixDevice>>("devices");
    r.participants = o.template optional<QList<KorvixParticipant>>("participants");
    if (!r.participants) {
        // Older documents carry the participants inside "control"; it is looked at only then.
        if (const auto control = o.template optional<KorvixControlState>("control")) {
            r.participants = control->participants;
        }
    }
    return r;
}

KorvixStatusMessage KorvixStatusMessage::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

// `readFrom` is defined only in this file, so these explicit instantiations are the only view
// types that will link.
template KorvixStatusMessage KorvixStatusMessage::readFrom(const jsonread::TreeView&);
template KorvixStatusMessage KorvixStatusMessage::readFrom(const jsonread::ElementView&);

KorvixControlState KorvixControlState::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

template KorvixControlState KorvixControlState::readFrom(const jsonread::TreeView&);
template KorvixControlState KorvixControlState::readFrom(const jsonread::ElementView&);
