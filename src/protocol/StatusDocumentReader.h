#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/MessageEnvelope.h"

#include <QByteArrayView>
#include <QString>

class JsonTape;

// The status document read straight into its records from a flat tape of the document, without
// building a `Json` tree: a status of a large study arrives ten times a second, and building and
// freeing its tree was most of the cost of reading it. Reads every document exactly as
// `KorvixStatusMessage::fromJson` reads its parsed tree: the same record or the same error.
// `decodeJson<KorvixStatusMessage>` reads through here.
Decoded<KorvixStatusMessage> readStatusDocument(QByteArrayView bytes);
Decoded<KorvixStatusMessage> readStatusDocument(const JsonTape& tape);

// The "kind" text of a status-stream frame, read as `MessageEnvelope::fromJson` reads it.
Decoded<MessageEnvelope> readFrameKind(const JsonTape& tape);
