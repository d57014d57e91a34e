// The status document and the status-stream frame parsed by simdjson against the same readers
// over nlohmann's tree: for any bytes both give the same record or the same error, whether the
// bytes are read in place (spare room after them) or copied. The quick look that lets a newer
// status frame replace a waiting one never takes an acknowledgement for a status.
#include "protocol/MessageEnvelope.h"
#include "protocol/StatusDocumentReader.h"
#include "protocol/StatusStreamFrame.h"

#include <cstdint>
#include <cstdlib>

namespace {

Decoded<KorvixStatusMessage> treeStatus(const Decoded<Json>& document) {
    if (!document) {
        return Decoded<KorvixStatusMessage>::failure(document.error());
    }
    return decodeJsonValue<KorvixStatusMessage>(document.value());
}

template <typename T>
void expectSame(const Decoded<T>& expected, const Decoded<T>& read) {
    if (expected.ok() != read.ok() || expected.error() != read.error()) {
        std::abort();
    }
    if (expected.ok() && !(expected.value() == read.value())) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Decoded<Json> document = decodeJsonDocument(bytes);
    expectSame(treeStatus(document), readStatusDocument(bytes));
    QByteArray roomy;
    roomy.reserve(bytes.size() + 64);
    roomy.append(bytes);
    expectSame(treeStatus(document), readStatusDocument(roomy));

    // The frame: its kind as the tree gives it, then the status it carries.
    const StatusStreamFrame frame =
        readStatusStreamFrame(size % 2 == 0 ? roomy : bytes.toByteArray());
    const Decoded<MessageEnvelope> envelope =
        document ? decodeJsonValue<MessageEnvelope>(document.value())
                 : Decoded<MessageEnvelope>::failure(document.error());
    if (!envelope) {
        if (frame.content != StatusStreamFrame::Content::unreadable ||
            frame.error != envelope.error()) {
            std::abort();
        }
    } else if (envelope->kind == QStringLiteral("ingress.status")) {
        if (frame.content != StatusStreamFrame::Content::status) {
            std::abort();
        }
        const Decoded<KorvixStatusMessage> status =
            frame.status ? Decoded<KorvixStatusMessage>(*frame.status)
                         : Decoded<KorvixStatusMessage>::failure(frame.error);
        expectSame(treeStatus(document), status);
    } else if (frame.content == StatusStreamFrame::Content::status ||
               frame.content == StatusStreamFrame::Content::unreadable) {
        std::abort();
    }

    if (isStatusFrame(bytes) && envelope && envelope->kind != QStringLiteral("ingress.status")) {
        std::abort(); // a frame of another kind would be dropped for a newer status
    }
    if (isStatusFrame(bytes) != isStatusFrame(QStringView(QString::fromUtf8(bytes))) &&
        document.ok()) {
        std::abort(); // the text and the bytes of one readable frame look alike
    }
    return 0;
}
