#pragma once

#include "protocol/JsonReading.h"

#include <QList>
#include <QString>
#include <utility>

// A free-form JSON value (answer submissions, wearer metadata). Numbers are held as doubles,
// integers included; objects keep their members in the order they were read or built.
class JSONValue {
public:
    enum class Kind { String, Number, Bool, Object, Array, Null };
    using Members = QList<std::pair<QString, JSONValue>>;

    JSONValue() = default; // null
    static JSONValue null() { return {}; }
    static JSONValue string(const QString& text);
    static JSONValue number(double value);
    static JSONValue boolean(bool value);
    static JSONValue object(const Members& members);
    static JSONValue array(const QList<JSONValue>& elements);

    Kind kind() const;
    // The payloads; each is meaningful only for its own kind.
    QString stringValue() const;
    double numberValue() const;
    bool boolValue() const;
    Members objectMembers() const;
    QList<JSONValue> arrayElements() const;

    // Reads any of the six JSON kinds; fails only on anything else.
    static JSONValue fromJson(const Json& j);
    // The value as written: numbers whole within ±2^53 are written without a fraction.
    Json toJson() const;

private:
    explicit JSONValue(Json value) : m_value(std::move(value)) {}
    Json m_value; // invariant: every number in it is a double
};
