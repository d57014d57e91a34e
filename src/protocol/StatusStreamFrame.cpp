#include "protocol/StatusStreamFrame.h"

#include "protocol/JsonElementView.h"
#include "protocol/MessageEnvelope.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace {

const QString statusKind = QStringLiteral("ingress.status");
const QString controlKind = QStringLiteral("ingress.control");

} // namespace

namespace {

// The frame read from its parsed root, through either view.
template <typename View>
StatusStreamFrame readFrame(const View& root, QByteArrayView bytes) {
    StatusStreamFrame frame;
    QString kind;
    try {
        kind = MessageEnvelope::readFrom(root).kind;
    } catch (const DecodingError& e) {
        frame.content = StatusStreamFrame::Content::unreadable;
        frame.error = QString::fromStdString(e.what());
        return frame;
    }
    if (kind == statusKind) {
        frame.content = StatusStreamFrame::Content::status;
        try {
            frame.status = KorvixStatusMessage::readFrom(root);
        } catch (const DecodingError& e) {
            frame.error = QString::fromStdString(e.what());
        }
    } else if (kind == controlKind) {
        // Acknowledgements are small: read from a tree like every other short document.
        frame.content = StatusStreamFrame::Content::controlAck;
        Decoded<KorvixControlAck> ack = [&] {
            if constexpr (std::is_same_v<View, jsonread::TreeView>) {
                return decodeJsonValue<KorvixControlAck>(root.json());
            } else {
                return decodeJson<KorvixControlAck>(bytes);
            }
        }();
        if (ack) {
            frame.controlAck = std::move(ack).value();
        } else {
            frame.error = ack.error();
        }
    }
    return frame;
}

StatusStreamFrame readFrame(QByteArrayView bytes, bool padded) {
    if (const std::optional<jsonread::ElementView> root = jsonread::parseElements(bytes, padded)) {
        return readFrame(*root, bytes);
    }
    // Whatever simdjson refuses is read (or refused, with the reason) as every document is.
    const Decoded<Json> document = decodeJsonDocument(bytes);
    if (!document) {
        StatusStreamFrame frame;
        frame.content = StatusStreamFrame::Content::unreadable;
        frame.error = document.error();
        return frame;
    }
    return readFrame(jsonread::TreeView(document.value()), bytes);
}

} // namespace

StatusStreamFrame readStatusStreamFrame(QByteArrayView bytes) {
    return readFrame(bytes, false);
}

StatusStreamFrame readStatusStreamFrame(const QByteArray& bytes) {
    return readFrame(bytes, jsonread::hasParsingPadding(bytes));
}

namespace {

// Whether `text` at [begin, end) spells `word` exactly.
template <typename Char>
bool spells(const Char* begin, const Char* end, std::string_view word) {
    if (end - begin != qsizetype(word.size())) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (begin[i] != Char(word[i])) {
            return false;
        }
    }
    return true;
}

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// One pass over the text that follows only strings and nesting; see `isStatusFrame`.
template <typename Char>
bool scanForStatusKind(const Char* text, qsizetype size) {
    int depth = 0;
    bool topLevelIsObject = false;
    // Inside the top-level object: whether the next string is a key, and whether the value
    // being waited for is the one of a "kind" key.
    bool expectKey = false;
    bool kindValueNext = false;
    bool kindIsStatus = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = char16_t(text[i]);
        if (c == u'"') {
            const qsizetype start = i + 1;
            bool escaped = false;
            qsizetype j = start;
            while (j < size && text[j] != Char('"')) {
                if (text[j] == Char('\\')) {
                    escaped = true;
                    ++j;
                }
                ++j;
            }
            if (depth == 1) {
                if (expectKey) {
                    // An escaped key may spell "kind" once read: nothing can be told.
                    if (escaped) {
                        return false;
                    }
                    kindValueNext = spells(text + start, text + std::min(j, size), "kind");
                    expectKey = false;
                } else if (kindValueNext) {
                    if (escaped) {
                        return false;
                    }
                    kindIsStatus = spells(text + start, text + std::min(j, size), "ingress.status");
                    kindValueNext = false;
                }
            }
            i = j;
            continue;
        }
        if (isSpace(c) || c == u':') {
            continue;
        }
        if (depth == 1 && kindValueNext) {
            // A "kind" whose value is no string.
            kindIsStatus = false;
            kindValueNext = false;
        }
        switch (c) {
        case u'{':
            if (depth == 0) {
                if (i != 0 && topLevelIsObject) {
                    return false;
                }
                topLevelIsObject = true;
            }
            if (++depth == 1) {
                expectKey = true;
            }
            break;
        case u'[':
            ++depth;
            break;
        case u'}':
        case u']':
            --depth;
            break;
        case u',':
            if (depth == 1) {
                expectKey = true;
            }
            break;
        default:
            break;
        }
    }
    return topLevelIsObject && kindIsStatus;
}

} // namespace

bool isStatusFrame(QByteArrayView bytes) {
    return scanForStatusKind(bytes.data(), bytes.size());
}

bool isStatusFrame(QStringView text) {
    return scanForStatusKind(text.utf16(), text.size());
}
