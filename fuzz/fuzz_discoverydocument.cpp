// Discovery documents: any bytes read as a discovery document, and its endpoint check, must
// never crash; the check only ever names the five known endpoints.
#include "protocol/KorvixDiscovery.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Decoded<KorvixDiscovery> discovery = decodeJson<KorvixDiscovery>(bytes);
    if (!discovery.ok()) {
        return 0;
    }
    static const QSet<QString> known = {"status", "command", "stream", "recording_stream",
                                        "discover"};
    const QSet<QString> mismatched = discovery->mismatchedEndpoints();
    if (!known.contains(mismatched) || (!discovery->endpoints && mismatched != known)) {
        std::abort();
    }
    return 0;
}
