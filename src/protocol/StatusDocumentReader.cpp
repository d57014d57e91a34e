/*
 * Parses a status document with simdjson and reads the record straight from that parse. When
 * simdjson refuses the text, the document goes through the tree parse instead. Either way the
 * result is a Decoded: a DecodingError thrown by the record's reader comes back as a failure
 * carrying its message.
 */
#include "protocol/StatusDocumentReader.h"

#include "protocol/JsonElementView.h"

namespace {

Decoded<KorvixStatusMessage> readThroughTree(QByteArrayView bytes) {
    const Decoded<Json> document = decodeJsonDocument(bytes);
    if (!document) {
        return Decoded<KorvixStatusMessage>::failure(document.error());
    }
    return decodeJsonValue<KorvixStatusMessage>(document.value());
}

Decoded<KorvixStatusMessage> readStatus(QByteArrayView bytes, bool padded) {
    const std::optional<jsonread::ElementView> root = jsonread::parseElements(bytes, padded);
    if (!root) {
        // Text that simdjson refuses goes through the tree. The tree parse then gives the record,
        // or the same error as the generic path.
        return readThroughTree(bytes);
    }
    try {
        return Decoded<KorvixStatusMessage>(KorvixStatusMessage::readFrom(*root));
    } catch (const DecodingError& e) {
        return Decoded<KorvixStatusMessage>::failure(QString::fromStdString(e.what()));
    }
}

} // namespace

Decoded<KorvixStatusMessage> readStatusDocument(QByteArrayView bytes) {
    // A bare view is never treated as padded, because the parser cannot assume readable room lies
    // past its end.
    return readStatus(bytes, false);
}

Decoded<KorvixStatusMessage> readStatusDocument(const QByteArray& bytes) {
    return readStatus(bytes, jsonread::hasParsingPadding(bytes));
}

template <>
Decoded<KorvixStatusMessage> decodeJson<KorvixStatusMessage>(QByteArrayView bytes) {
    // With this specialization, any generic decodeJson of a status message ends up in the fast
    // reader.
    return readStatusDocument(bytes);
}
