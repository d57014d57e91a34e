/*
 * Reads only the required "kind" of a frame through any parsed-value view, ignoring every other
 * key. A frame without "kind" fails to decode.
 */
#include "protocol/MessageEnvelope.h"

#include "protocol/JsonElementView.h"

template <typename View>
MessageEnvelope MessageEnvelope::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    return {o.template required<QString>("kind")};
}

MessageEnvelope MessageEnvelope::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

template MessageEnvelope MessageEnvelope::readFrom(const jsonread::TreeView&);
template MessageEnvelope MessageEnvelope::readFrom(const jsonread::ElementView&);
