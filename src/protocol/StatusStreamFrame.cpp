#include "protocol/StatusStreamFrame.h"

#include "protocol/MessageEnvelope.h"

namespace {

const QString statusKind = QStringLiteral("ingress.status");
const QString controlKind = QStringLiteral("ingress.control");

} // namespace

StatusStreamFrame readStatusStreamFrame(QByteArrayView bytes) {
    StatusStreamFrame frame;
    const Decoded<Json> document = decodeJsonDocument(bytes);
    const Decoded<MessageEnvelope> envelope =
        document ? decodeJsonValue<MessageEnvelope>(document.value())
                 : Decoded<MessageEnvelope>::failure(document.error());
    if (!envelope) {
        frame.content = StatusStreamFrame::Content::unreadable;
        frame.error = envelope.error();
        return frame;
    }
    const QString& kind = envelope.value().kind;
    if (kind == statusKind) {
        frame.content = StatusStreamFrame::Content::status;
        Decoded<KorvixStatusMessage> status =
            decodeJsonValue<KorvixStatusMessage>(document.value());
        if (status) {
            frame.status = std::move(status).value();
        } else {
            frame.error = status.error();
        }
    } else if (kind == controlKind) {
        frame.content = StatusStreamFrame::Content::controlAck;
        Decoded<KorvixControlAck> ack = decodeJsonValue<KorvixControlAck>(document.value());
        if (ack) {
            frame.controlAck = std::move(ack).value();
        } else {
            frame.error = ack.error();
        }
    }
    return frame;
}
