#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixDevice.h"
#include "protocol/KorvixParticipant.h"

#include <QList>
#include <QString>
#include <optional>

// The "control" object of a status document; read only to find the participants in documents
// that carry them there, never kept.
struct KorvixControlState {
    std::optional<QList<KorvixParticipant>> participants;

    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixControlState readFrom(const View& value);
    static KorvixControlState fromJson(const Json& j);
};

// The live state of the study: every device Korvix knows and every participant it holds. Read
// from the status poll and from "ingress.status" frames of the status stream.
struct KorvixStatusMessage {
    QString kind = QStringLiteral("ingress.status");
    std::optional<QString> apiVersion;
    std::optional<qint64> tsMs;
    // The recording stream replaces a device's recording status here; nothing else changes.
    QList<KorvixDevice> devices;
    std::optional<QList<KorvixParticipant>> participants;

    bool operator==(const KorvixStatusMessage&) const = default;
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixStatusMessage readFrom(const View& value);
    static KorvixStatusMessage fromJson(const Json& j);
};

// Status documents are parsed with simdjson, without building a `Json` tree, and read by the same
// `readFrom` (StatusDocumentReader.h); reading a parsed tree stays the reference they are held to.
template <>
Decoded<KorvixStatusMessage> decodeJson<KorvixStatusMessage>(QByteArrayView bytes);
