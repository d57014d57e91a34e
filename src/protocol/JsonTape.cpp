/*
 * Fills a JsonTape from JSON bytes through nlohmann's SAX interface. JsonTapeBuilder gets one call
 * per value, key or container boundary, appends one Entry for each, and copies strings and keys
 * into the tape's single text buffer. A container's index is pushed on an open stack when it
 * starts and gets its end index when it closes, so nesting is tracked without recursion. read
 * empties the tape but keeps its capacity, checks the text, then parses; on any failure it empties
 * the entries and throws DecodingError.
 */
#include "protocol/JsonTape.h"

#include <limits>

// Receives the parser's events and appends them to the tape.
class JsonTapeBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit JsonTapeBuilder(JsonTape& tape) : m_tape(tape) {}

    bool null() {
        push(JsonTape::Kind::null);
        return true;
    }
    bool boolean(bool value) {
        push(JsonTape::Kind::boolean).boolean = value;
        return true;
    }
    bool number_integer(number_integer_t value) {
        push(JsonTape::Kind::integer).integer = value;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) {
        push(JsonTape::Kind::unsignedInteger).unsignedInteger = value;
        return true;
    }
    bool number_float(number_float_t value, const string_t& /*text*/) {
        push(JsonTape::Kind::floating).floating = value;
        return true;
    }
    bool string(string_t& value) {
        pushText(JsonTape::Kind::string, value);
        return true;
    }
    // Returning false stops the parse with no error text, so read throws its generic message.
    bool binary(binary_t& /*value*/) { return false; } // JSON text has none
    bool key(string_t& value) {
        pushText(JsonTape::Kind::key, value);
        return true;
    }
    bool start_object(std::size_t /*elements*/) {
        // An index, not a reference, is stacked because later pushes can reallocate the entry
        // vector.
        m_open.push_back(quint32(m_tape.m_entries.size()));
        push(JsonTape::Kind::object);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*elements*/) {
        m_open.push_back(quint32(m_tape.m_entries.size()));
        push(JsonTape::Kind::array);
        return true;
    }
    bool end_array() { return close(); }
    // Keeps the library's failure text as the error, and returns false to stop parsing.
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& failure) {
        m_error = malformedJsonText(failure);
        return false;
    }

    const std::string& error() const { return m_error; }

private:
    JsonTape::Entry& push(JsonTape::Kind kind) {
        JsonTape::Entry& entry = m_tape.m_entries.emplace_back();
        entry.kind = kind;
        return entry;
    }
    void pushText(JsonTape::Kind kind, const string_t& value) {
        JsonTape::Entry& entry = push(kind);
        // The offset is the buffer size before appending: with "ab" already stored, a key "cd"
        // gets offset 2 and length 2.
        entry.offset = quint32(m_tape.m_texts.size());
        entry.length = quint32(value.size());
        m_tape.m_texts.append(value);
    }
    bool close() {
        // The entry count at this point is the index just past the container's last descendant.
        // For {"a":1} the object is entry 0, the key entry 1 and the integer entry 2, so the
        // object's end becomes 3.
        m_tape.m_entries[m_open.back()].end = quint32(m_tape.m_entries.size());
        m_open.pop_back();
        return true;
    }

    JsonTape& m_tape;
    std::vector<quint32> m_open;
    std::string m_error;
};

void JsonTape::read(QByteArrayView bytes) {
    // The caps keep every index and offset well inside 32 bits.
    static_assert(maxJsonBytes < qsizetype(std::numeric_limits<quint32>::max() / 2));
    m_entries.clear();
    m_texts.clear();
    checkJsonText(bytes);
    // Rough sizes from typical status documents: a value per 12 bytes, half the bytes in texts.
    m_entries.reserve(std::size_t(bytes.size() / 12 + 1));
    m_texts.reserve(std::size_t(bytes.size() / 2));
    JsonTapeBuilder builder(*this);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder) || !builder.error().empty()) {
        // The entries are dropped so that no half-built document is left in them.
        m_entries.clear();
        throw DecodingError(builder.error().empty()
                                ? std::string("malformed JSON: the text is not valid JSON")
                                : builder.error());
    }
}

JsonTape& JsonTape::threadTape() {
    // Each thread keeps one tape for its whole life. A later read on that thread replaces what
    // Values taken from it earlier point at.
    thread_local JsonTape tape;
    return tape;
}
