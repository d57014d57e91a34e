// Refused replies: the first two bytes give the HTTP status, the rest is the body. Making the
// error and its three texts must never crash, and the texts must carry what the error holds.
#include "protocol/KorvixError.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const qint64 status = (qint64(data[0]) << 8) | data[1];
    const QByteArrayView body(reinterpret_cast<const char*>(data + 2),
                              static_cast<qsizetype>(size - 2));
    const KorvixError error = KorvixError::fromHTTPResponse(status, body);
    const std::optional<QString> message = error.message();
    const QString description = error.errorDescription();
    const QString banner = error.bannerMessage();
    if (!(error == KorvixError::fromHTTPResponse(status, body))) {
        std::abort(); // the same reply gives the same error
    }
    if (error.get<KorvixError::InvalidResponse>() || error.get<KorvixError::NotReady>()) {
        std::abort(); // only a reply's two cases come from a reply
    }
    if (const auto* e = error.get<KorvixError::HttpError>()) {
        if (e->status != status || !message || !description.endsWith(e->body)) {
            std::abort();
        }
    }
    if (banner.isEmpty() || !description.contains(QString::number(status))) {
        std::abort();
    }
    return 0;
}
