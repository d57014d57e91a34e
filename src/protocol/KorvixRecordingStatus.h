#pragma once

#include "protocol/JsonReading.h"
#include "protocol/RecordingAgreement.h"

#include <QString>
#include <optional>

// The recording state of one device, as the status document and the recording stream carry it.
struct KorvixRecordingStatus {
    QString status;
    bool acquiring = false;
    bool sdOk = false;
    std::optional<qint64> finalizeSeq;
    bool stale = false;
    std::optional<qint64> lastSeenMs;
    std::optional<QString> intent;
    std::optional<QString> deviceActual;
    std::optional<RecordingAgreement> agreement;
    std::optional<qint64> intentAtMs;
    std::optional<qint64> deviceSummaryAtMs;

    bool operator==(const KorvixRecordingStatus&) const = default;
    // Reads the record through any view of a parsed value (see `jsonread::TreeView`).
    template <typename View>
    static KorvixRecordingStatus readFrom(const View& value);
    static KorvixRecordingStatus fromJson(const Json& j);
};
