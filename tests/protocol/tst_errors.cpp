/*
 * Checks how KorvixError is built from an HTTP status and a reply body, which texts each error
 * kind produces, and how KorvixError and ConnectionState compare. Each `_data` slot fills a table
 * of rows, and the slot of the same name without `_data` fetches that table column by column, so
 * the names and types in addColumn must match the QFETCH calls. In the rows, a reply that is a
 * JSON object whose fields are strings or null becomes an envelope. Every other body the rows try
 * becomes an httpError, including bodies that are not valid UTF-8. When a check fails, describe
 * prints both errors in readable form.
 */
#include "protocol/ConnectionState.h"
#include "protocol/KorvixError.h"

#include "JsonText.h"

#include <QtTest>

// These declarations let the types serve as QTest column and QFETCH types; addColumn and QFETCH
// need a metatype for any type Qt does not already know.
Q_DECLARE_METATYPE(KorvixError)
Q_DECLARE_METATYPE(ConnectionState)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// An empty string prints as "" and an absent value prints as none, so a failure message can tell
// the two apart.
QString optionalText(const std::optional<QString>& text) {
    return text ? '"' + *text + '"' : QStringLiteral("none");
}

// A readable form of an error for failure messages.
QString describe(const KorvixError& error) {
    // get returns a pointer only when the error holds that alternative, so each branch probes one
    // kind. Any error that is neither of the first two kinds and not InvalidResponse prints as
    // notReady.
    if (const auto* e = error.get<KorvixError::HttpError>()) {
        return QStringLiteral("httpError(%1, \"%2\")").arg(e->status).arg(e->body);
    }
    // The first arg fills the status. The single multi-argument arg then fills body and the three
    // optionals in one pass, so a "%3" inside the body text is not substituted again.
    if (const auto* e = error.get<KorvixError::Envelope>()) {
        return QStringLiteral("envelope(%1, \"%2\", code %3, message %4, command %5)")
            .arg(e->status)
            .arg(e->body, optionalText(e->code), optionalText(e->message),
                 optionalText(e->command));
    }
    return error.get<KorvixError::InvalidResponse>() ? QStringLiteral("invalidResponse")
                                                     : QStringLiteral("notReady");
}

// The expected body is decoded as UTF-8 from the same bytes the row feeds to fromHTTPResponse, so
// the expected text matches what the reader should store.
KorvixError envelope(qint64 status, const QByteArray& body, std::optional<QString> code,
                     std::optional<QString> message, std::optional<QString> command) {
    return KorvixError::envelope(status, QString::fromUtf8(body), code, message, command);
}

// A shared empty optional for envelope fields that the expected value lacks.
const std::optional<QString> none;

} // namespace

// Test object run by QTEST_GUILESS_MAIN. Each private slot is a test function, and a slot named
// x_data supplies the rows for slot x.
class TestErrors : public QObject {
    Q_OBJECT
private slots:
    // From these rows, code and message come from the first element of warnings, each one falling
    // back on its own to the top-level error or message. Later elements are never read: in "later
    // warnings ignored" the first element is {}, so both fields fall back to E and M and W2 is
    // ignored.
    void fromHTTPResponse_data() {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<KorvixError>("expected");

        QByteArray b = jsonText("{'error':'device_busy','message':'Device is busy'}");
        QTest::newRow("error and message")
            << qint64(409) << b << envelope(409, b, "device_busy", "Device is busy", none);
        b = jsonText("{'command':'recording','error':'E','message':'M','warnings':[{'code':'W1',"
                     "'message':'first'},{'code':'W2','message':'second'}]}");
        QTest::newRow("first warning wins")
            << qint64(400) << b << envelope(400, b, "W1", "first", "recording");
        b = jsonText("{'error':'E','message':'M','warnings':[{'code':'W1'}]}");
        QTest::newRow("warning code, envelope message")
            << qint64(400) << b << envelope(400, b, "W1", "M", none);
        b = jsonText("{'error':'E','message':'M','warnings':[{'message':'wm'}]}");
        QTest::newRow("envelope code, warning message")
            << qint64(400) << b << envelope(400, b, "E", "wm", none);
        b = jsonText(
            "{'error':'E','message':'M','warnings':[{},{'code':'W2','message':'second'}]}");
        QTest::newRow("later warnings ignored")
            << qint64(400) << b << envelope(400, b, "E", "M", none);
        // An empty warning message still counts as a message and beats the absent top-level one. A
        // null code stays absent.
        b = jsonText("{'warnings':[{'code':null,'message':''}]}");
        QTest::newRow("empty warning message counts")
            << qint64(400) << b << envelope(400, b, none, "", none);
        b = jsonText("{'error':'E','warnings':[]}");
        QTest::newRow("no warnings") << qint64(422) << b << envelope(422, b, "E", none, none);
        b = jsonText("{'command':null,'warnings':null,'error':null,'message':null}");
        QTest::newRow("all null") << qint64(500) << b << envelope(500, b, none, none, none);
        b = jsonText("{}");
        QTest::newRow("empty object") << qint64(500) << b << envelope(500, b, none, none, none);
        // Unknown members such as detail do not make an otherwise readable envelope fail.
        b = jsonText("{'message':'Ger\xc3\xa4t belegt','detail':[1,2]}");
        QTest::newRow("unicode message")
            << qint64(409) << b << envelope(409, b, none, "Ger\u00e4t belegt", none);

        // A body that is not JSON keeps its status and text as an httpError, and an empty body
        // gives an empty text.
        QTest::newRow("plain text") << qint64(502) << QByteArray("Bad Gateway")
                                    << KorvixError::httpError(502, "Bad Gateway");
        QTest::newRow("empty body")
            << qint64(503) << QByteArray() << KorvixError::httpError(503, "");
        // A known member of the wrong JSON type turns the whole reply into an httpError instead of
        // dropping that field. This covers warnings as a string, a number inside the list, a
        // numeric code and a numeric message.
        b = jsonText("{'warnings':'oops','message':'M'}");
        QTest::newRow("warnings a text") << qint64(400) << b << KorvixError::httpError(400, b);
        b = jsonText("{'warnings':[1]}");
        QTest::newRow("warning a number") << qint64(400) << b << KorvixError::httpError(400, b);
        b = jsonText("{'warnings':[{'code':7}]}");
        QTest::newRow("warning code a number")
            << qint64(400) << b << KorvixError::httpError(400, b);
        b = jsonText("{'message':5}");
        QTest::newRow("message a number") << qint64(400) << b << KorvixError::httpError(400, b);
        // Valid JSON that is not an object, such as a list or a bare string, is also an httpError.
        b = jsonText("['error']");
        QTest::newRow("a list") << qint64(400) << b << KorvixError::httpError(400, b);
        b = jsonText("'error'");
        QTest::newRow("a JSON text") << qint64(400) << b << KorvixError::httpError(400, b);
        b = jsonText("{'error':'E'");
        QTest::newRow("truncated JSON") << qint64(500) << b << KorvixError::httpError(500, b);
        // 5000 opening brackets must be refused without a crash, and come back as an httpError
        // that keeps the body.
        b = QByteArray(5000, '[');
        QTest::newRow("deeply nested") << qint64(500) << b << KorvixError::httpError(500, b);

        // Bytes that are not valid UTF-8 give an httpError with an empty body, not partial text.
        // This also holds when the bad bytes sit inside a JSON string, or when a sequence is cut
        // off at the end.
        QTest::newRow("not UTF-8 text")
            << qint64(500) << QByteArray("caf\xe9") << KorvixError::httpError(500, "");
        QTest::newRow("not UTF-8 inside JSON")
            << qint64(500) << QByteArray("{\"message\":\"\xff\"}")
            << KorvixError::httpError(500, "");
        QTest::newRow("cut UTF-8 sequence at the end")
            << qint64(500) << QByteArray("busy \xe2\x82") << KorvixError::httpError(500, "");
        QTest::newRow("encoded surrogate")
            << qint64(500) << QByteArray("\xed\xa0\x80") << KorvixError::httpError(500, "");
        // Status 999 is outside the usual HTTP range yet is kept as given, so no range check
        // applies to it.
        QTest::newRow("status kept as given")
            << qint64(999) << QByteArray("x") << KorvixError::httpError(999, "x");
    }
    // QCOMPARE cannot print a KorvixError, so the check uses == and prints describe of both sides
    // on failure.
    void fromHTTPResponse() {
        QFETCH(qint64, status);
        QFETCH(QByteArray, body);
        QFETCH(KorvixError, expected);
        const KorvixError actual = KorvixError::fromHTTPResponse(status, body);
        QVERIFY2(actual == expected,
                 qPrintable(describe(actual) + QStringLiteral(" != ") + describe(expected)));
    }

    // Each row fixes three texts: message() as an optional, errorDescription() as a full sentence,
    // and bannerMessage() as the short line for the user. For an envelope, the description names
    // the command, or uses a generic request wording when the command is absent. When the message
    // is absent, both the description and the banner switch to fixed wording.
    void texts_data() {
        QTest::addColumn<KorvixError>("error");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("banner");

        QTest::newRow("http error")
            << KorvixError::httpError(500, "boom")
            << std::optional<QString>("Korvix request failed with HTTP 500: boom")
            << "Korvix request failed with HTTP 500: boom"
            << "Korvix returned an error (500). Try again.";
        // The body is inserted into the description verbatim, so placeholders like %1 inside it
        // stay as they are.
        QTest::newRow("http error, body inserted verbatim")
            << KorvixError::httpError(404, "%1 %2 missing")
            << std::optional<QString>("Korvix request failed with HTTP 404: %1 %2 missing")
            << "Korvix request failed with HTTP 404: %1 %2 missing"
            << "Korvix returned an error (404). Try again.";
        QTest::newRow("http error from plain text")
            << KorvixError::fromHTTPResponse(503, "Service Unavailable")
            << std::optional<QString>("Korvix request failed with HTTP 503: Service Unavailable")
            << "Korvix request failed with HTTP 503: Service Unavailable"
            << "Korvix returned an error (503). Try again.";
        QTest::newRow("envelope with message and command")
            << KorvixError::envelope(409, "{}", "busy", "Device is busy", "recording")
            << std::optional<QString>("Device is busy")
            << "recording failed (HTTP 409): Device is busy"
            << "Device is busy";
        QTest::newRow("envelope with message only, from a reply")
            << KorvixError::fromHTTPResponse(422, jsonText("{'error':'bad','message':'No wearer'}"))
            << std::optional<QString>("No wearer") << "Korvix request failed (HTTP 422): No wearer"
            << "No wearer";
        QTest::newRow("envelope without message")
            << KorvixError::envelope(400, "{}", "bad", none, "recording") << none
            << "Korvix request failed with HTTP 400."
            << "Korvix rejected the request.";
        QTest::newRow("envelope from an empty object")
            << KorvixError::fromHTTPResponse(500, "{}") << none
            << "Korvix request failed with HTTP 500."
            << "Korvix rejected the request.";
        // message() gives "" and the description ends right after the colon. The banner still uses
        // the fixed rejection line, so the banner treats an empty message like an absent one while
        // the description does not.
        QTest::newRow("envelope with empty message")
            << KorvixError::envelope(400, "{}", none, "", "recording") << std::optional<QString>("")
            << "recording failed (HTTP 400): "
            << "Korvix rejected the request.";
        // An empty command is used as given, so the description starts with a space before
        // "failed".
        QTest::newRow("envelope with empty command")
            << KorvixError::envelope(400, "{}", none, "m", "") << std::optional<QString>("m")
            << " failed (HTTP 400): m"
            << "m";
        // A message of only spaces is not trimmed; it shows as given in the description and in the
        // banner.
        QTest::newRow("envelope with blank message")
            << KorvixError::envelope(400, "{}", none, "  ", none) << std::optional<QString>("  ")
            << "Korvix request failed (HTTP 400):   "
            << "  ";
        QTest::newRow("invalid response")
            << KorvixError::invalidResponse()
            << std::optional<QString>("Korvix returned a non-HTTP response.")
            << "Korvix returned a non-HTTP response."
            << "Couldn't reach Korvix.";
        QTest::newRow("not ready")
            << KorvixError::notReady()
            << std::optional<QString>(
                   "Korvix is still synchronizing. Try again when the connection is ready.")
            << "Korvix is still synchronizing. Try again when the connection is ready."
            << "Korvix is still syncing. Try again in a moment.";
    }
    // All three accessors are checked in each row, so a change to one text rule shows which
    // accessor broke.
    void texts() {
        QFETCH(KorvixError, error);
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, description);
        QFETCH(QString, banner);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.errorDescription(), description);
        QCOMPARE(error.bannerMessage(), banner);
    }

    // From these rows, two errors are equal only when their kinds match and every field matches
    // exactly. That means the same status, the same body down to case and spacing, and the same
    // optionals, where absent differs from empty. env fixes status 400 and body "{}", so its rows
    // differ only in the three optionals.
    void errorEquality_data() {
        QTest::addColumn<KorvixError>("a");
        QTest::addColumn<KorvixError>("b");
        QTest::addColumn<bool>("equal");
        const auto env = [](std::optional<QString> code, std::optional<QString> message,
                            std::optional<QString> command) {
            return KorvixError::envelope(400, "{}", code, message, command);
        };

        QTest::newRow("invalid response twice")
            << KorvixError::invalidResponse() << KorvixError::invalidResponse() << true;
        QTest::newRow("not ready twice")
            << KorvixError::notReady() << KorvixError::notReady() << true;
        QTest::newRow("invalid response, not ready")
            << KorvixError::invalidResponse() << KorvixError::notReady() << false;
        QTest::newRow("same http error")
            << KorvixError::httpError(500, "x") << KorvixError::httpError(500, "x") << true;
        QTest::newRow("http status differs")
            << KorvixError::httpError(500, "x") << KorvixError::httpError(502, "x") << false;
        QTest::newRow("http body differs in case")
            << KorvixError::httpError(500, "x") << KorvixError::httpError(500, "X") << false;
        // An httpError and an envelope with the same status and body are still unequal, because
        // their kinds differ.
        QTest::newRow("http error, envelope")
            << KorvixError::httpError(400, "{}") << env(none, none, none) << false;
        QTest::newRow("same envelope") << env("c", "m", "cmd") << env("c", "m", "cmd") << true;
        QTest::newRow("envelope body differs")
            << env("c", "m", "cmd") << KorvixError::envelope(400, "{ }", "c", "m", "cmd") << false;
        QTest::newRow("absent code, empty code")
            << env(none, "m", none) << env("", "m", none) << false;
        QTest::newRow("message differs") << env("c", "m", none) << env("c", "m ", none) << false;
        QTest::newRow("command absent, present")
            << env("c", "m", none) << env("c", "m", "cmd") << false;
    }
    // Comparing both orders and checking != guards that the operators stay symmetric and agree
    // with each other.
    void errorEquality() {
        QFETCH(KorvixError, a);
        QFETCH(KorvixError, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
    }

    // A default-constructed state equals disconnected. Error states compare by their text, and no
    // error state equals a non-error state, even when its text is empty or matches the other
    // state's name.
    void connectionStateEquality_data() {
        QTest::addColumn<ConnectionState>("a");
        QTest::addColumn<ConnectionState>("b");
        QTest::addColumn<bool>("equal");
        using S = ConnectionState;
        QTest::newRow("disconnected") << S::disconnected() << S::disconnected() << true;
        QTest::newRow("connecting") << S::connecting() << S::connecting() << true;
        QTest::newRow("connected") << S::connected() << S::connected() << true;
        QTest::newRow("default is disconnected") << S() << S::disconnected() << true;
        QTest::newRow("disconnected, connecting") << S::disconnected() << S::connecting() << false;
        QTest::newRow("same error text")
            << S::error("WebSocket receive failed") << S::error("WebSocket receive failed") << true;
        QTest::newRow("different error texts")
            << S::error("WebSocket receive failed") << S::error("WebSocket ping failed") << false;
        QTest::newRow("connected, error") << S::connected() << S::error("connected") << false;
        QTest::newRow("connected, empty error") << S::connected() << S::error("") << false;
        QTest::newRow("disconnected, empty error") << S::disconnected() << S::error("") << false;
    }
    void connectionStateEquality() {
        QFETCH(ConnectionState, a);
        QFETCH(ConnectionState, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    // errorText returns the text given to error(), and it is empty for a state that is not an
    // error.
    void connectionStateErrorText() {
        const auto failed = ConnectionState::error("status poll timed out");
        QCOMPARE(failed.kind(), ConnectionState::Kind::error);
        QCOMPARE(failed.errorText(), QStringLiteral("status poll timed out"));
        QCOMPARE(ConnectionState::connected().kind(), ConnectionState::Kind::connected);
        QVERIFY(ConnectionState::connected().errorText().isEmpty());
    }
};

// Generates a main that runs every slot with a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
