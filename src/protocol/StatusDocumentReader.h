#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixStatusMessage.h"

#include <QByteArray>
#include <QByteArrayView>

// The status document read with simdjson straight into its records: a status of a large study
// arrives ten times a second, and nlohmann's parse into a tree was most of the cost of reading
// it. The records are read by the same code as from a tree (`KorvixStatusMessage::readFrom`);
// any text simdjson refuses is read through `parseJson` and the tree instead, so every document
// reads exactly as `decodeJsonDocument` + `decodeJsonValue` read it: the same record or the same
// error. `decodeJson<KorvixStatusMessage>` reads through here.
//
// A QByteArray with spare room after its text (as `QString::toUtf8` leaves) is parsed in place;
// other bytes are copied once into the parser's padded buffer.
Decoded<KorvixStatusMessage> readStatusDocument(QByteArrayView bytes);
Decoded<KorvixStatusMessage> readStatusDocument(const QByteArray& bytes);
