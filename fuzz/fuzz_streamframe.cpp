// Status-stream frames: any bytes read first as the kind envelope, then as a control
// acknowledgement, must never crash; an acknowledgement always has a readable kind.
#include "protocol/KorvixControlAck.h"
#include "protocol/MessageEnvelope.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Decoded<MessageEnvelope> envelope = decodeJson<MessageEnvelope>(bytes);
    const Decoded<KorvixControlAck> ack = decodeJson<KorvixControlAck>(bytes);
    if (ack.ok() && (!envelope.ok() || envelope->kind != ack->kind)) {
        std::abort();
    }
    if (ack.ok()) {
        for (const auto& map : {ack->client, ack->value}) {
            if (map && map->members.keys.size() != map->members.values.size()) {
                std::abort();
            }
        }
    }
    return 0;
}
