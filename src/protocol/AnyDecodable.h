#pragma once

#include "protocol/JsonReading.h"

#include <QString>
#include <utility>
#include <variant>
#include <vector>

// Any JSON value kept with its kind, read leniently: never fails; null gives no value.
// Integers stay integers (5 is an Int, 5.5 a Double, "5" a String).
struct AnyDecodable {
    using List = std::vector<AnyDecodable>;
    // An object's members in document order.
    struct Map {
        std::vector<QString> keys;
        List values;

        std::size_t size() const { return keys.size(); }
        const AnyDecodable* find(const QString& key) const;
    };
    using Value = std::variant<std::monostate, QString, qint64, double, bool, List, Map>;

    Value value;

    bool hasValue() const { return !std::holds_alternative<std::monostate>(value); }
    template <typename T>
    const T* get() const {
        return std::get_if<T>(&value);
    }

    static AnyDecodable fromJson(const Json& j);
};

// A JSON object read as a map of lenient values; fails only when `j` is not an object.
struct AnyDecodableMap {
    AnyDecodable::Map members;

    const AnyDecodable* find(const QString& key) const { return members.find(key); }
    static AnyDecodableMap fromJson(const Json& j);
};
