#include "protocol/JsonElementView.h"

namespace jsonread {

namespace {

// This thread's parser, or nullptr when it could not be set up (every document then takes the
// tree path).
simdjson::dom::parser* threadParser() {
    thread_local simdjson::dom::parser parser;
    // Deeper documents fail here and are refused by `parseJson` with its own text.
    thread_local const bool ready = parser.allocate(64 * 1024, maxJsonDepth) == simdjson::SUCCESS;
    return ready ? &parser : nullptr;
}

} // namespace

std::optional<ElementView> parseElements(QByteArrayView bytes, bool padded) {
    if (bytes.isEmpty() || bytes.size() > maxJsonBytes) {
        return std::nullopt;
    }
    simdjson::dom::parser* parser = threadParser();
    if (parser == nullptr) {
        return std::nullopt;
    }
    const auto result = parser->parse(bytes.data(), std::size_t(bytes.size()), !padded);
    if (result.error() != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return ElementView(result.value_unsafe());
}

bool hasParsingPadding(const QByteArray& bytes) {
    return bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
}

} // namespace jsonread
