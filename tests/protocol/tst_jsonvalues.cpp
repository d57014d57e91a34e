/*
 * Checks the JSON layer. parseJson turns bytes into Json or throws DecodingError, while
 * decodeJsonDocument and decodeJson wrap the same work into a result that carries an error text
 * instead. LossyStringValue, AnyDecodable, AnyDecodableMap and JSONValue are each built from
 * parsed Json. Writing goes the other way through encodeJson, whose result holds either bytes or
 * an error; parsed() and written() are shorthands for the two directions.
 */
#include "protocol/AnyDecodable.h"
#include "protocol/JSONValue.h"
#include "protocol/JsonReading.h"
#include "protocol/JsonWriting.h"
#include "protocol/LossyStringValue.h"

#include <QtTest>

namespace {

Json parsed(const char* text) {
    return parseJson(QByteArrayView(text));
}

QString written(const Json& j) {
    // Dereferences the bytes without checking, so it is only called on values that encode.
    return QString::fromUtf8(*encodeJson(j).bytes);
}

} // namespace

class TestJsonValues : public QObject {
    Q_OBJECT
private slots:
    // A document that is not JSON is told in our words: where it breaks, never the parser's own
    // text, which names its internals and quotes the document.
    void malformedJsonIsToldInOurWords_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Positions count from 1. The cut-off text is 16 bytes long and breaks at byte 17, just
        // past its end, while the markup breaks at its first byte.
        QTest::newRow("cut off") << QByteArray("{\"secret\": [1, 2")
                                 << "malformed JSON: the text is not valid JSON (at byte 17)";
        QTest::newRow("not JSON") << QByteArray("<html>secret</html>")
                                  << "malformed JSON: the text is not valid JSON (at byte 1)";
    }
    void malformedJsonIsToldInOurWords() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const Decoded<Json> decoded = decodeJsonDocument(bytes);
        QVERIFY(!decoded);
        QCOMPARE(decoded.error(), error);
        // The error must not quote the document, so content such as "secret" never reaches it.
        QVERIFY(!decoded.error().contains(QStringLiteral("secret")));
    }

    void lossyString_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << "42" << true << "42";
        QTest::newRow("negative") << "-7" << true << "-7";
        QTest::newRow("fraction") << "2.5" << true << "2.5";
        // A whole double loses its fraction. 18446744073709551615 comes back as
        // 18446744073709551616 (2^64), the nearest double, which shows large numbers pass through
        // double.
        QTest::newRow("whole double") << "5.0" << true << "5";
        QTest::newRow("true") << "true" << true << "true";
        QTest::newRow("false") << "false" << true << "false";
        QTest::newRow("empty string") << "\"\"" << true << "";
        QTest::newRow("string kept") << "\" a \"" << true << " a ";
        // null, arrays and objects give no text rather than an error.
        QTest::newRow("null") << "null" << false << "";
        QTest::newRow("array") << "[1,2]" << false << "";
        QTest::newRow("object") << "{\"a\":1}" << false << "";
        QTest::newRow("huge unsigned") << "18446744073709551615" << true << "18446744073709551616";
    }
    void lossyString() {
        QFETCH(QString, json);
        QFETCH(bool, present);
        QFETCH(QString, text);
        const auto value = LossyStringValue::fromJson(parsed(json.toUtf8().constData())).value;
        QCOMPARE(value.has_value(), present);
        if (present) {
            QCOMPARE(*value, text);
        }
    }

    void anyDecodableKeepsKinds() {
        QVERIFY(AnyDecodable::fromJson(parsed("\"5\"")).get<QString>());
        // Integers and fractions land in different kinds: 5 is read as qint64 and 5.5 as double.
        QCOMPARE(*AnyDecodable::fromJson(parsed("5")).get<qint64>(), qint64(5));
        QCOMPARE(*AnyDecodable::fromJson(parsed("5.5")).get<double>(), 5.5);
        QCOMPARE(*AnyDecodable::fromJson(parsed("true")).get<bool>(), true);
        // null becomes an empty value, both at the top level and inside lists and maps.
        QVERIFY(!AnyDecodable::fromJson(parsed("null")).hasValue());

        const auto list = AnyDecodable::fromJson(parsed("[1, null, \"x\"]"));
        const auto* elements = list.get<AnyDecodable::List>();
        QVERIFY(elements);
        QCOMPARE(elements->size(), std::size_t(3));
        QCOMPARE(*(*elements)[0].get<qint64>(), qint64(1));
        QVERIFY(!(*elements)[1].hasValue());
        QCOMPARE(*(*elements)[2].get<QString>(), QStringLiteral("x"));

        const auto map = AnyDecodableMap::fromJson(parsed(R"({"b":{"c":[true]},"a":null})"));
        QCOMPARE(map.members.size(), std::size_t(2));
        QCOMPARE(map.members.keys[0], QStringLiteral("b")); // document order
        QVERIFY(map.find("b")->get<AnyDecodable::Map>());
        QVERIFY(!map.find("a")->hasValue());
        QVERIFY(!map.find("z"));
        // A top-level array is not a map and throws DecodingError.
        QVERIFY_THROWS_EXCEPTION(DecodingError, AnyDecodableMap::fromJson(parsed("[1]")));
    }

    void jsonValueReadsEveryKind() {
        const auto three = JSONValue::fromJson(parsed("3"));
        QCOMPARE(three.kind(), JSONValue::Kind::Number);
        QCOMPARE(three.numberValue(), 3.0);
        QCOMPARE(JSONValue::fromJson(parsed("true")).kind(), JSONValue::Kind::Bool);
        QCOMPARE(JSONValue::fromJson(parsed("{}")).kind(), JSONValue::Kind::Object);
        QVERIFY(JSONValue::fromJson(parsed("{}")).objectMembers().isEmpty());
        QCOMPARE(JSONValue::fromJson(parsed("[]")).kind(), JSONValue::Kind::Array);
        QCOMPARE(JSONValue::fromJson(parsed("null")).kind(), JSONValue::Kind::Null);
        QCOMPARE(JSONValue::fromJson(parsed("\"é\"")).stringValue(), QStringLiteral("é"));
    }

    void jsonValueWrites() {
        const auto value = JSONValue::object({
            {"z", JSONValue::array({JSONValue::number(1), JSONValue::null()})},
            {"a", JSONValue::string("x")},
            {"f", JSONValue::number(2.5)},
            {"b", JSONValue::boolean(false)},
        });
        // Object members are written in insertion order, z first, with no spaces.
        QCOMPARE(written(value.toJson()),
                 QStringLiteral(R"({"z":[1,null],"a":"x","f":2.5,"b":false})"));
        // Round trip through text keeps the structure.
        const auto back = JSONValue::fromJson(parseJson(*encodeJson(value.toJson()).bytes));
        QCOMPARE(written(back.toJson()), written(value.toJson()));
    }

    void floatsAreWrittenInTheirShortestForm() {
        // 17.3f widened to double is not exactly 17.3, so the writer must pick the shortest text
        // that reads back to the same float.
        QCOMPARE(written(jsonwrite::floatNumber(17.3f)), QStringLiteral("17.3"));
        QCOMPARE(written(jsonwrite::floatNumber(4.0f)), QStringLiteral("4"));
        QCOMPARE(written(jsonwrite::floatNumber(0.1f)), QStringLiteral("0.1"));
    }

    void nonFiniteNumbersFailTheEncoding() {
        Json body = Json::object();
        // A NaN nested inside an array still fails the whole encoding, leaving no bytes and a
        // non-empty error.
        body["nested"] = Json::array({1.0, std::nan("")});
        const auto encoded = encodeJson(body);
        QVERIFY(!encoded.bytes);
        QVERIFY(!encoded.error.isEmpty());
        QVERIFY(!encodeJson(jsonwrite::floatNumber(INFINITY)).bytes);
    }

    void integersAreWholeNumbersOnly_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("reads");
        QTest::newRow("int") << "12" << true;
        // A zero fraction or an exponent still counts as whole. 9223372036854775808 is one past
        // the qint64 maximum and fails, while the minimum -9223372036854775808 reads.
        QTest::newRow("whole double") << "12.0" << true;
        QTest::newRow("exponent") << "1e3" << true;
        QTest::newRow("fraction") << "12.5" << false;
        QTest::newRow("string") << "\"12\"" << false;
        QTest::newRow("bool") << "true" << false;
        QTest::newRow("too big") << "9223372036854775808" << false;
        QTest::newRow("too big double") << "1e300" << false;
        QTest::newRow("min") << "-9223372036854775808" << true;
    }
    void integersAreWholeNumbersOnly() {
        QFETCH(QString, json);
        QFETCH(bool, reads);
        bool ok = true;
        try {
            jsonread::read<qint64>(parsed(json.toUtf8().constData()));
        } catch (const DecodingError&) {
            ok = false;
        }
        QCOMPARE(ok, reads);
    }

    void badDocumentsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray(R"({"devices":[{"device_id":1)");
        QTest::newRow("invalid utf-8") << QByteArray("{\"a\":\"\xff\xfe\"}");
        QTest::newRow("lone surrogate") << QByteArray(R"({"a":"\ud800"})");
        // 600 nested arrays go past the depth limit and are refused.
        QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']');
        QTest::newRow("trailing garbage") << QByteArray("{} x");
    }
    void badDocumentsAreRefused() {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(DecodingError, parseJson(bytes));
        // Each row is refused both by the throwing parser and by the non-throwing decodeJson, with
        // a non-empty error.
        const auto decoded = decodeJson<AnyDecodableMap>(bytes);
        QVERIFY(!decoded.ok());
        QVERIFY(!decoded.error().isEmpty());
    }

    void depthLimitIgnoresBracketsInStrings() {
        // Brackets inside a string value do not count toward depth, whether there are 2000 of them
        // or they follow an escaped quote.
        const QByteArray text = "{\"a\":\"" + QByteArray(2000, '[') + "\"}";
        QVERIFY(decodeJson<AnyDecodableMap>(text).ok());
        QVERIFY(decodeJson<AnyDecodableMap>(QByteArray("{\"a\":\"\\\"[[[\"}")).ok());
    }
};

QTEST_GUILESS_MAIN(TestJsonValues)
#include "tst_jsonvalues.moc"
