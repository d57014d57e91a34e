// Recording-stream frames: any bytes read as a frame must never crash.
#include "protocol/RecordingStatusFrame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Decoded<RecordingStatusFrame> frame = decodeJson<RecordingStatusFrame>(bytes);
    if (frame.ok()) {
        qint64 sum = 0;
        for (const RecordingStatusBlock& block : frame->devices) {
            sum ^= block.deviceId;
            sum ^= block.recordingStatus.status.size();
        }
        (void)sum;
    } else if (frame.error().isEmpty()) {
        std::abort(); // a refusal always says why
    }
    return 0;
}
