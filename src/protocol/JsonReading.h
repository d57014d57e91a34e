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
#include <cstdint>
#include <limits>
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

// The kinds of JSON value the readers tell apart. Integers keep the parser's category: a number
// beyond the signed 64-bit range is `unsignedInteger`.
enum class ValueKind : quint8 {
    null,
    boolean,
    integer,
    unsignedInteger,
    floating,
    string,
    array,
    object,
    other
};

// Human-readable name of a JSON value's kind, for error texts.
const char* kindName(ValueKind kind);
const char* kindName(const Json& value);

[[noreturn]] void typeMismatch(const char* expected, ValueKind found);
[[noreturn]] void typeMismatch(const char* expected, const Json& found);

// A parsed `Json` as the record readers see a value. Every reader is written once against this
// interface (kind, scalars, `text`, `forEachElement`, `forEachMember`, `find`), so that the same
// code reads a `Json` tree and the fast parser's document (JsonElementView.h) alike.
class TreeView {
public:
    explicit TreeView(const Json& value) : m_value(&value) {}

    ValueKind kind() const;
    bool boolean() const { return m_value->get<bool>(); }
    qint64 integer() const { return m_value->get<std::int64_t>(); }
    quint64 unsignedInteger() const { return m_value->get<std::uint64_t>(); }
    double floating() const { return m_value->get<double>(); }
    std::string_view text() const { return m_value->get_ref<const std::string&>(); }
    // Arrays: how many elements.
    std::size_t size() const { return m_value->size(); }

    template <typename Visit>
    void forEachElement(Visit&& visit) const {
        for (const Json& element : *m_value) {
            visit(TreeView(element));
        }
    }
    // Objects: each key once, in the order it first appears, with the value it last had (the
    // tree keeps a repeated key that way).
    template <typename Visit>
    void forEachMember(Visit&& visit) const {
        for (const auto& [name, member] : m_value->get_ref<const Json::object_t&>()) {
            visit(std::string_view(name), TreeView(member));
        }
    }
    // Objects: the member under `key`, or none.
    std::optional<TreeView> find(std::string_view key) const;

    const Json& json() const { return *m_value; }

private:
    const Json* m_value;
};

// The whole value of a JSON number that fits in 64 bits (5 and 5.0 both give 5); nothing for
// any other number or value. Never throws, for readers that take other numbers otherwise.
std::optional<qint64> wholeFloat(double value);

template <typename View>
std::optional<qint64> wholeNumberOf(const View& value) {
    switch (value.kind()) {
    case ValueKind::integer:
        return value.integer();
    case ValueKind::unsignedInteger: {
        const quint64 u = value.unsignedInteger();
        if (u > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(u);
    }
    case ValueKind::floating:
        return wholeFloat(value.floating());
    default:
        return std::nullopt;
    }
}

inline std::optional<qint64> wholeNumber(const Json& j) {
    return wholeNumberOf(TreeView(j));
}

// Any JSON number as a double.
template <typename View>
double numberOf(const View& value) {
    switch (value.kind()) {
    case ValueKind::integer:
        return double(value.integer());
    case ValueKind::unsignedInteger:
        return double(value.unsignedInteger());
    default:
        return value.floating();
    }
}

[[noreturn]] void notAnInteger(quint64 value);
[[noreturn]] void notAWholeNumber(double value);

// Reading of one JSON value as a given type, through any view. Specialised below for the scalar
// types, lists and maps; a record provides either `template <typename View> static T
// readFrom(const View&)` (readable through any view) or `static T fromJson(const Json&)` (read
// from a tree only).
template <typename T>
struct ValueReader;

template <typename T>
concept ViewRecord = requires(const TreeView& v) {
    { T::readFrom(v) } -> std::same_as<T>;
};

template <typename T>
concept Record = !ViewRecord<T> && requires(const Json& j) {
    { T::fromJson(j) } -> std::same_as<T>;
};

template <ViewRecord T>
struct ValueReader<T> {
    template <typename View>
    static T read(const View& v) {
        return T::readFrom(v);
    }
};

template <Record T>
struct ValueReader<T> {
    static T read(const TreeView& v) { return T::fromJson(v.json()); }
};

template <>
struct ValueReader<QString> {
    template <typename View>
    static QString read(const View& v) {
        if (v.kind() != ValueKind::string) {
            typeMismatch("string", v.kind());
        }
        const std::string_view text = v.text();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
};

template <>
struct ValueReader<bool> {
    template <typename View>
    static bool read(const View& v) {
        if (v.kind() != ValueKind::boolean) {
            typeMismatch("bool", v.kind());
        }
        return v.boolean();
    }
};

// Integers: any JSON number with a whole value that fits in 64 bits.
template <>
struct ValueReader<qint64> {
    template <typename View>
    static qint64 read(const View& v) {
        if (const std::optional<qint64> whole = wholeNumberOf(v)) {
            return *whole;
        }
        switch (v.kind()) {
        case ValueKind::unsignedInteger:
            notAnInteger(v.unsignedInteger());
        case ValueKind::floating:
            notAWholeNumber(v.floating());
        default:
            typeMismatch("integer", v.kind());
        }
    }
};

template <>
struct ValueReader<double> {
    template <typename View>
    static double read(const View& v) {
        const ValueKind kind = v.kind();
        if (kind != ValueKind::integer && kind != ValueKind::unsignedInteger &&
            kind != ValueKind::floating) {
            typeMismatch("number", kind);
        }
        return numberOf(v);
    }
};

template <typename T, typename View>
T readValue(const View& v) {
    return ValueReader<T>::read(v);
}

template <typename E>
struct ValueReader<QList<E>> {
    template <typename View>
    static QList<E> read(const View& v) {
        if (v.kind() != ValueKind::array) {
            typeMismatch("array", v.kind());
        }
        QList<E> out;
        out.reserve(static_cast<qsizetype>(v.size()));
        std::size_t index = 0;
        v.forEachElement([&](const View& element) {
            try {
                out.append(readValue<E>(element));
            } catch (const DecodingError& e) {
                throw DecodingError("[" + std::to_string(index) + "]: " + e.what());
            }
            ++index;
        });
        return out;
    }
};

// Objects as maps from key to value; each value read as `E`.
template <typename E>
struct ValueReader<QMap<QString, E>> {
    template <typename View>
    static QMap<QString, E> read(const View& v) {
        if (v.kind() != ValueKind::object) {
            typeMismatch("object", v.kind());
        }
        QMap<QString, E> out;
        v.forEachMember([&](std::string_view name, const View& value) {
            try {
                out.insert(QString::fromUtf8(name.data(), qsizetype(name.size())),
                           readValue<E>(value));
            } catch (const DecodingError& e) {
                // Built by appending: g++ 12 warns falsely (-Wrestrict) on "literal" +
                // std::string at -O3.
                std::string prefix(1, '"');
                prefix.append(name).append("\": ");
                throw DecodingError(prefix + e.what());
            }
        });
        return out;
    }
};

template <typename T>
T read(const Json& j) {
    return readValue<T>(TreeView(j));
}

// The members of one JSON object, read by key, through any view.
template <typename View>
class ObjectView {
public:
    // Throws DecodingError unless `value` is an object.
    explicit ObjectView(const View& value) : m_value(value) {
        if (value.kind() != ValueKind::object) {
            typeMismatch("object", value.kind());
        }
    }

    // The member under `key`, or none when it is missing. A null member is returned as is.
    std::optional<View> member(std::string_view key) const { return m_value.find(key); }
    // True when the member is there and not null.
    bool has(std::string_view key) const {
        const std::optional<View> found = member(key);
        return found && found->kind() != ValueKind::null;
    }

    template <typename T>
    T required(std::string_view key) const {
        const std::optional<View> found = member(key);
        if (!found) {
            throw DecodingError("key \"" + std::string(key) + "\" not found");
        }
        if (found->kind() == ValueKind::null) {
            throw DecodingError("key \"" + std::string(key) + "\": value is null");
        }
        return readMember<T>(key, *found);
    }

    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        const std::optional<View> found = member(key);
        if (!found || found->kind() == ValueKind::null) {
            return std::nullopt;
        }
        return readMember<T>(key, *found);
    }

    // An optional member with a default for missing or null.
    template <typename T>
    T optional(std::string_view key, T fallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    const View& value() const { return m_value; }

private:
    template <typename T>
    static T readMember(std::string_view key, const View& found) {
        try {
            return readValue<T>(found);
        } catch (const DecodingError& e) {
            throw DecodingError("\"" + std::string(key) + "\": " + e.what());
        }
    }

    View m_value;
};

// The members of one parsed `Json` object, read by key.
class Object : public ObjectView<TreeView> {
public:
    // Throws DecodingError unless `value` is an object.
    explicit Object(const Json& value) : ObjectView(TreeView(value)) {}

    // The member under `key`, or nullptr when it is missing. A null member is returned as is.
    const Json* find(std::string_view key) const {
        const std::optional<TreeView> found = member(key);
        return found ? &found->json() : nullptr;
    }

    const Json& json() const { return value().json(); }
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
