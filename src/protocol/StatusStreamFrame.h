#pragma once

#include "protocol/KorvixControlAck.h"
#include "protocol/KorvixStatusMessage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// One frame of the status stream, read whole: the record it carries, or why it carries none.
struct StatusStreamFrame {
    enum class Content {
        // Not JSON, or without a "kind" text.
        unreadable,
        // "ingress.status": `status`, or `error` when the frame does not read as a status.
        status,
        // "ingress.control": `controlAck`, absent when the frame does not read as one.
        controlAck,
        // Any other kind: not for this app.
        other,
        // A status frame left unread: a newer one arrived while it waited.
        superseded,
    };

    Content content = Content::other;
    std::optional<KorvixStatusMessage> status;
    std::optional<KorvixControlAck> controlAck;
    QString error;
};

// The one reader of status-stream frames: parses the bytes once and reads the record their kind
// names (status frames as `readStatusDocument` reads them; a QByteArray with spare room after its
// text is parsed in place). Touches nothing shared but its thread's parser, so it may run on any
// thread.
StatusStreamFrame readStatusStreamFrame(QByteArrayView bytes);
StatusStreamFrame readStatusStreamFrame(const QByteArray& bytes);

// A quick look, without reading the frame: whether its last top-level "kind" is plainly the text
// "ingress.status" (no escapes in any top-level key or in that value). Only such a frame may be
// dropped for a newer one, so an acknowledgement is never taken for a status. The look follows
// strings and nesting only: a malformed frame may still pass it, and then fails its reading.
bool isStatusFrame(QByteArrayView bytes);
bool isStatusFrame(QStringView text);
