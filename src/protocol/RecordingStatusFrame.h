#pragma once

#include "protocol/JsonReading.h"
#include "protocol/KorvixRecordingStatus.h"

#include <QList>
#include <QString>
#include <optional>

// The recording state of one device within a recording-stream frame.
struct RecordingStatusBlock {
    qint64 deviceId = 0;
    KorvixRecordingStatus recordingStatus;

    static RecordingStatusBlock fromJson(const Json& j);
};

// One frame of the recording stream. Unlike every other Korvix document its own keys are
// camelCase ("kind", "tsMs", "devices"); the blocks inside keep snake_case.
struct RecordingStatusFrame {
    QString kind;
    std::optional<qint64> tsMs;
    QList<RecordingStatusBlock> devices;

    static RecordingStatusFrame fromJson(const Json& j);
};
