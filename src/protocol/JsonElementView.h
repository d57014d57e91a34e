#pragma once

// The fast parser's document (simdjson's DOM) seen through the same interface as `TreeView`, so
// the record readers written against that interface read it too. Included only by the protocol
// library's own sources: simdjson is a private dependency of it.

#include "protocol/JsonReading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <vector>

namespace jsonread {

class ElementView {
public:
    explicit ElementView(simdjson::dom::element element) : m_element(element) {}

    ValueKind kind() const {
        using Type = simdjson::dom::element_type;
        switch (m_element.type()) {
        case Type::NULL_VALUE:
            return ValueKind::null;
        case Type::BOOL:
            return ValueKind::boolean;
        case Type::INT64:
            return ValueKind::integer;
        case Type::UINT64:
            return ValueKind::unsignedInteger;
        case Type::DOUBLE:
            return ValueKind::floating;
        case Type::STRING:
            return ValueKind::string;
        case Type::ARRAY:
            return ValueKind::array;
        case Type::OBJECT:
            return ValueKind::object;
        }
        return ValueKind::other;
    }
    bool boolean() const { return m_element.get_bool().value_unsafe(); }
    qint64 integer() const { return m_element.get_int64().value_unsafe(); }
    quint64 unsignedInteger() const { return m_element.get_uint64().value_unsafe(); }
    double floating() const { return m_element.get_double().value_unsafe(); }
    std::string_view text() const { return m_element.get_string().value_unsafe(); }
    // Arrays: how many elements (a hint only: simdjson saturates it for huge arrays).
    std::size_t size() const {
        const simdjson::dom::array array = m_element.get_array().value_unsafe();
        return array.size();
    }

    template <typename Visit>
    void forEachElement(Visit&& visit) const {
        // Named first: value_unsafe() hands out a reference into the temporary result.
        const simdjson::dom::array array = m_element.get_array().value_unsafe();
        for (const simdjson::dom::element element : array) {
            visit(ElementView(element));
        }
    }

    // Objects: each key once, in the order it first appears, with the value it last had, as the
    // tree holds a repeated key (simdjson keeps every repeat).
    template <typename Visit>
    void forEachMember(Visit&& visit) const {
        const simdjson::dom::object object = m_element.get_object().value_unsafe();
        std::vector<std::string_view> seen;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string_view name = it.key();
            bool repeated = false;
            for (const std::string_view earlier : seen) {
                if (earlier == name) {
                    repeated = true;
                    break;
                }
            }
            if (repeated) {
                continue;
            }
            seen.push_back(name);
            simdjson::dom::element last = it.value();
            auto later = it;
            for (++later; later != object.end(); ++later) {
                if (later.key() == name) {
                    last = later.value();
                }
            }
            visit(name, ElementView(last));
        }
    }

    // Objects: the member under `key` (its last value when the key repeats), or none.
    std::optional<ElementView> find(std::string_view key) const {
        std::optional<ElementView> found;
        const simdjson::dom::object object = m_element.get_object().value_unsafe();
        for (const simdjson::dom::key_value_pair member : object) {
            if (member.key == key) {
                found.emplace(member.value);
            }
        }
        return found;
    }

private:
    simdjson::dom::element m_element;
};

// Parses `bytes` with this thread's simdjson parser (kept from one document to the next: a large
// status arrives ten times a second) and returns the document's root, valid until the next parse
// on this thread. Nothing when simdjson refuses the text for any reason, or when the text is
// beyond `maxJsonBytes`: the caller then reads it through `parseJson`, which says why. Whatever
// simdjson accepts is within `maxJsonDepth` and holds no NUL byte (it refuses both). With
// `padded`, simdjson reads the bytes in place, past their end into the allocation's spare room.
std::optional<ElementView> parseElements(QByteArrayView bytes, bool padded);

// Whether `bytes` has the spare room after its text that simdjson reads in place.
bool hasParsingPadding(const QByteArray& bytes);

} // namespace jsonread
