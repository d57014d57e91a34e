/*
 * Reads a recording-stream frame from a `Json` tree: its kind, an optional time stamp, and a list
 * of per-device recording statuses. Each status is paired with a required device id.
 */
#include "protocol/RecordingStatusFrame.h"

RecordingStatusBlock RecordingStatusBlock::fromJson(const Json& j) {
    const jsonread::Object o(j);
    RecordingStatusBlock b;
    b.deviceId = o.required<qint64>("device_id");
    b.recordingStatus = o.required<KorvixRecordingStatus>("recording_status");
    return b;
}

RecordingStatusFrame RecordingStatusFrame::fromJson(const Json& j) {
    const jsonread::Object o(j);
    RecordingStatusFrame f;
    f.kind = o.required<QString>("kind");
    // The time-stamp key here is camel-case "tsMs", unlike "ts_ms" in the status document.
    f.tsMs = o.optional<qint64>("tsMs");
    f.devices = o.required<QList<RecordingStatusBlock>>("devices");
    return f;
}
