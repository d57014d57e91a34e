#pragma once

#include "protocol/JsonReading.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

// A JSON document read into one flat list of values in document order, its texts in one buffer:
// what a record reader needs to walk the document, without the tree of separately allocated
// objects, arrays and texts that `Json` builds. A container's entry says where it ends, so a
// reader steps over any member it does not want at once.
//
// Built by `parse`, which keeps exactly the rules of `parseJson`: the same size and depth caps,
// NUL and invalid UTF-8 refused, the same error texts.
class JsonTape {
public:
    enum class Kind : quint8 {
        null,
        boolean,
        integer,
        unsignedInteger,
        floating,
        string,
        object,
        array,
        key
    };

    struct Entry {
        Kind kind = Kind::null;
        bool boolean = false;
        // Texts: their length in the text buffer.
        quint32 length = 0;
        union {
            qint64 integer;
            quint64 unsignedInteger;
            double floating;
            // Texts and keys: where they start in the text buffer.
            quint32 offset;
            // Objects and arrays: the index just past their last entry.
            quint32 end;
        };
        Entry() : integer(0) {}
    };

    // One value of the tape.
    class Value {
    public:
        Value(const JsonTape& tape, quint32 index) : m_tape(&tape), m_index(index) {}

        Kind kind() const { return entry().kind; }
        bool isNull() const { return kind() == Kind::null; }
        bool isObject() const { return kind() == Kind::object; }
        bool isArray() const { return kind() == Kind::array; }
        bool isString() const { return kind() == Kind::string; }
        bool isNumber() const {
            return kind() == Kind::integer || kind() == Kind::unsignedInteger ||
                   kind() == Kind::floating;
        }
        const Entry& entry() const { return m_tape->m_entries[m_index]; }
        // Texts and keys.
        std::string_view text() const {
            return std::string_view(m_tape->m_texts).substr(entry().offset, entry().length);
        }
        QString qtext() const {
            return QString::fromUtf8(m_tape->m_texts.data() + entry().offset,
                                     qsizetype(entry().length));
        }
        // The value after this one and everything it holds.
        Value next() const {
            const Kind k = kind();
            return {*m_tape, k == Kind::object || k == Kind::array ? entry().end : m_index + 1};
        }
        // Objects and arrays: the first member's key (objects) or the first element (arrays),
        // and the end; step from key to value with `next`-free `valueOfKey`.
        Value first() const { return {*m_tape, m_index + 1}; }
        bool atEnd(const Value& container) const { return m_index >= container.entry().end; }
        // A key's value.
        Value keyValue() const { return {*m_tape, m_index + 1}; }
        // After a key: the next key of its object.
        Value nextKey() const { return keyValue().next(); }
        quint32 index() const { return m_index; }

    private:
        const JsonTape* m_tape;
        quint32 m_index;
    };

    // Reads `bytes` in place of what the tape held, keeping its storage for the next document
    // (a large status arrives ten times a second: fresh storage each time costs more than the
    // reading); throws DecodingError as `parseJson` would.
    void read(QByteArrayView bytes);
    // A tape of its own for each thread, reused from one document to the next.
    static JsonTape& threadTape();

    Value root() const { return {*this, 0}; }

private:
    friend class JsonTapeBuilder;
    std::vector<Entry> m_entries;
    std::string m_texts;
};
