#pragma once

// The one way Korvix JSON is read. A record's reader takes a parsed value and either returns the
// record or throws `DecodingError`; the throw unwinds through the nested readers to the caller's
// `decodeJson`, which turns it into a failed `Decoded<T>`. No exception leaves `decodeJson`.
//
// Rules every reader keeps: keys match exactly; a required key that is missing, null or of the
// wrong type fails the record; an optional key that is missing or null gives an absent field,
// while a value of the wrong type still fails; values are never converted between JSON kinds.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

using Json = nlohmann::ordered_json;

class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const std::string& what) : std::runtime_error(what) {}
};

// Documents nested deeper than this, or longer than this, are refused before they are read.
inline constexpr int maxJsonDepth = 512;
inline constexpr qsizetype maxJsonBytes = 64 * 1024 * 1024;

// The checks made before any parsing: throws DecodingError on a document longer than
// `maxJsonBytes`, nested deeper than `maxJsonDepth` or holding a NUL byte.
void checkJsonText(QByteArrayView bytes);

// The error text of a parser failure, in our words: the parser's own text quotes the document
// and names its internals.
std::string malformedJsonText(const nlohmann::detail::exception& failure);

// Parses UTF-8 JSON text; throws DecodingError on malformed or invalid UTF-8 text, on a document
// nested deeper than `maxJsonDepth` or longer than `maxJsonBytes`.
Json parseJson(QByteArrayView bytes);

// The outcome of reading one document: the record, or the reader's error text.
template <typename T>
class Decoded {
public:
    Decoded(T value) : m_value(std::move(value)) {}
    static Decoded failure(QString error) { return Decoded(std::move(error)); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    const QString& error() const { return m_error; }

private:
    explicit Decoded(QString error) : m_error(std::move(error)) {}
    std::optional<T> m_value;
    QString m_error;
};

namespace jsonread {

// Human-readable name of a JSON value's kind, for error texts.
const char* kindName(const Json& value);

[[noreturn]] void typeMismatch(const char* expected, const Json& found);

// Reading of one JSON value as a given type. Specialised below for the scalar types and lists;
// every record type provides `static T fromJson(const Json&)`.
template <typename T>
struct ValueReader;

template <typename T>
concept Record = requires(const Json& j) {
    { T::fromJson(j) } -> std::same_as<T>;
};

template <Record T>
struct ValueReader<T> {
    static T read(const Json& j) { return T::fromJson(j); }
};

template <>
struct ValueReader<QString> {
    static QString read(const Json& j);
};

template <>
struct ValueReader<bool> {
    static bool read(const Json& j);
};

// The whole value of a JSON number that fits in 64 bits (5 and 5.0 both give 5); nothing for
// any other number or value. Never throws, for readers that take other numbers otherwise.
std::optional<qint64> wholeNumber(const Json& j);

// Integers: any JSON number with a whole value that fits in 64 bits.
template <>
struct ValueReader<qint64> {
    static qint64 read(const Json& j);
};

template <>
struct ValueReader<double> {
    static double read(const Json& j);
};

template <typename E>
struct ValueReader<QList<E>> {
    static QList<E> read(const Json& j) {
        if (!j.is_array()) {
            typeMismatch("array", j);
        }
        QList<E> out;
        out.reserve(static_cast<qsizetype>(j.size()));
        std::size_t index = 0;
        for (const Json& element : j) {
            try {
                out.append(ValueReader<E>::read(element));
            } catch (const DecodingError& e) {
                throw DecodingError("[" + std::to_string(index) + "]: " + e.what());
            }
            ++index;
        }
        return out;
    }
};

// Objects as maps from key to value; each value read as `E`.
template <typename E>
struct ValueReader<QMap<QString, E>> {
    static QMap<QString, E> read(const Json& j) {
        if (!j.is_object()) {
            typeMismatch("object", j);
        }
        QMap<QString, E> out;
        for (const auto& [name, value] : j.get_ref<const Json::object_t&>()) {
            try {
                out.insert(QString::fromStdString(name), ValueReader<E>::read(value));
            } catch (const DecodingError& e) {
                // Built by appending: g++ 12 warns falsely (-Wrestrict) on "literal" +
                // std::string at -O3.
                std::string prefix(1, '"');
                prefix.append(name).append("\": ");
                throw DecodingError(prefix + e.what());
            }
        }
        return out;
    }
};

template <typename T>
T read(const Json& j) {
    return ValueReader<T>::read(j);
}

// The members of one JSON object, read by key.
class Object {
public:
    // Throws DecodingError unless `value` is an object.
    explicit Object(const Json& value);

    // The member under `key`, or nullptr when it is missing. A null member is returned as is.
    const Json* find(std::string_view key) const;
    // True when the member is there and not null.
    bool has(std::string_view key) const;

    template <typename T>
    T required(std::string_view key) const {
        const Json* member = find(key);
        if (member == nullptr) {
            throw DecodingError("key \"" + std::string(key) + "\" not found");
        }
        if (member->is_null()) {
            throw DecodingError("key \"" + std::string(key) + "\": value is null");
        }
        return readMember<T>(key, *member);
    }

    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        const Json* member = find(key);
        if (member == nullptr || member->is_null()) {
            return std::nullopt;
        }
        return readMember<T>(key, *member);
    }

    // An optional member with a default for missing or null.
    template <typename T>
    T optional(std::string_view key, T fallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    const Json& json() const { return m_value; }

private:
    template <typename T>
    static T readMember(std::string_view key, const Json& member) {
        try {
            return read<T>(member);
        } catch (const DecodingError& e) {
            throw DecodingError("\"" + std::string(key) + "\": " + e.what());
        }
    }

    const Json& m_value;
};

} // namespace jsonread

// Parses document bytes once, for reading several records from them; never throws.
Decoded<Json> decodeJsonDocument(QByteArrayView bytes);

// Reads one record from an already parsed value; never throws.
template <typename T>
Decoded<T> decodeJsonValue(const Json& value) {
    try {
        return Decoded<T>(jsonread::read<T>(value));
    } catch (const DecodingError& e) {
        return Decoded<T>::failure(QString::fromStdString(e.what()));
    }
}

// Reads one record from document bytes; never throws.
template <typename T>
Decoded<T> decodeJson(QByteArrayView bytes) {
    const Decoded<Json> document = decodeJsonDocument(bytes);
    if (!document) {
        return Decoded<T>::failure(document.error());
    }
    return decodeJsonValue<T>(document.value());
}
