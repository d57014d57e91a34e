#include "protocol/MessageEnvelope.h"

MessageEnvelope MessageEnvelope::fromJson(const Json& j) {
    const jsonread::Object o(j);
    return {o.required<QString>("kind")};
}
