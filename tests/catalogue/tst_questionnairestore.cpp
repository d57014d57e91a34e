/*
 * Exercises QuestionnaireStore end to end against a local HttpResponder. fetch downloads a
 * questionnaire, checks its scheme, size, language, version and limits, and on success writes it
 * as pretty, sorted JSON into a per-language cache file that loadCached reads back. init gives
 * every test a fresh TestEnvironment, SharedManualClock and listening server. cleanup advances the
 * manual clock by the store's timeout, then tears them down. Failures come back as a
 * QuestionnaireStore::Error inside the FetchResult variant, and describe turns them into the text
 * the tests compare. Many tests also check that a failed fetch or save leaves no cache file, or
 * leaves the earlier one untouched.
 */
#include "EndlessReplyServer.h"
#include "HttpResponder.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "catalogue/QuestionnaireStore.h"
#include "platform/AppPaths.h"
#include "protocol/JsonReading.h"
#include "protocol/JsonWriting.h"

#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {

using Reply = HttpResponder::Reply;

// Builds a reply body from the minimal English fixture, overwriting only language, version and
// title, so a test varies exactly the fields fetch checks. For example, document("nl", 5) is a
// Dutch version-5 document, which a fetch for "en" refuses.
QByteArray document(const QString& language, qint64 version, const QString& title = "Short") {
    Json j = parseJson(readFixture("questionnaires/document_minimal_en.json"));
    j["language"] = language.toStdString();
    j["version"] = version;
    j["title"] = title.toStdString();
    return *encodeJson(j).bytes;
}

// A version-6 English document whose slots hold `questions[i]` questions each; every question
// offers `options` options (none when it is 0).
QByteArray sizedDocument(const QList<int>& questions, int options) {
    // Each slot s gets the id "q" + (s + 1), so the first slot is 'q1' and the second 'q2'.
    // Question ids restart at 'q0' in every slot, which is why the limit messages below name
    // question 'q0' of questionnaire 'q1'.
    Json slotArray = Json::array();
    for (qsizetype s = 0; s < questions.size(); ++s) {
        Json list = Json::array();
        for (int q = 0; q < questions.at(s); ++q) {
            Json question = {
                {"id", "q" + std::to_string(q)}, {"text", "Which?"}, {"type", "single"}};
            // With options at 0 the question carries no options key at all, not an empty array.
            if (options > 0) {
                Json texts = Json::array();
                for (int o = 0; o < options; ++o) {
                    texts.push_back("Option " + std::to_string(o));
                }
                question["options"] = std::move(texts);
            }
            list.push_back(std::move(question));
        }
        slotArray.push_back(
            {{"id", "q" + std::to_string(s + 1)}, {"title", "T"}, {"questions", list}});
    }
    // Version 6 and language 'en' match what documentLimits fetches, so only the size limits can
    // decide whether the document is taken.
    const Json j = {{"version", 6}, {"language", "en"}, {"title", "Sized"}, {"slots", slotArray}};
    return *encodeJson(j).bytes;
}

// An empty string means success: a payload yields empty text and each error yields its
// description. A test can therefore compare one string for both outcomes.
QString describe(const QuestionnaireStore::FetchResult& result) {
    if (const auto* error = std::get_if<QuestionnaireStore::Error>(&result)) {
        return QuestionnaireStore::errorDescription(*error);
    }
    return {};
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns 0 when stat fails. Comparing inodes tells a file that was replaced by a new one from a
// file rewritten in place.
ino_t inode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Creates the parent folders first, so a test can plant a file in a cache directory that does not
// exist yet.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestQuestionnaireStore : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    // The store's timeout is measured on this clock. Tests advance it by hand instead of waiting,
    // as silentServerTimesOut does to reach the deadline exactly.
    std::unique_ptr<SharedManualClock> m_clock;
    std::unique_ptr<HttpResponder> m_server;
    // The cache directory that cacheDirectory() reports. Every fetch, save and load in these tests
    // is pointed at it.
    QString m_dir;

    // Mirrors the store's naming, questionnaire.<language>.json (e.g. questionnaire.en.json), so
    // tests can inspect the file without going through the store.
    QString cacheFile(const QString& language) const {
        return QDir(m_dir).filePath("questionnaire." + language + ".json");
    }

    // Blocks on the fetch coroutine with QCoro::waitFor, which runs the event loop until the fetch
    // has a result.
    QuestionnaireStore::FetchResult fetch(const QString& path, const QString& language) {
        return QCoro::waitFor(QuestionnaireStore::fetch(m_server->url(path), language, m_dir));
    }

private slots:
    // Everything is rebuilt for each test function, so no files, replies or clock time carry over
    // from one test to the next.
    void init() {
        m_env = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<SharedManualClock>();
        m_server = std::make_unique<HttpResponder>();
        QVERIFY(m_server->listen());
        m_dir = QuestionnaireCacheStore::cacheDirectory();
    }

    void cleanup() {
        // Lets the deadline of every finished download pass: its watcher must find nothing to do.
        m_clock->advance(QuestionnaireStore::timeout);
        // Torn down in reverse order of creation: the server first, then the clock, then the
        // environment.
        m_server.reset();
        m_clock.reset();
        m_env.reset();
    }

    // Expects exactly one GET. The payload must then come back equal through loadCached after
    // being saved.
    void downloadSavesTheDocument() {
        m_server->setReply("/q/en.json", Reply::json(document("en", 6)));
        const auto result = fetch("/q/en.json", "en");
        QCOMPARE(describe(result), QString());
        const auto& payload = std::get<QuestionnairePayload>(result);
        QCOMPARE(payload.title, QStringLiteral("Short"));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().at(0).method, QByteArray("GET"));

        QVERIFY(m_dir.startsWith(AppPaths::applicationSupport()));
        const QByteArray saved = fileBytes(cacheFile("en"));
        // The file holds the payload re-encoded with sorted keys and two-space indentation, which
        // is why 'language' comes before 'slots' at the top. Absent values are not written as
        // null, and no fetch time is stored.
        QCOMPARE(saved, *encodeJson(payload.toJson(), JsonLayout::prettySorted).bytes);
        QVERIFY(saved.startsWith("{\n  \"language\": \"en\",\n  \"slots\": ["));
        QVERIFY(!saved.contains("null") && !saved.contains("fetchedAt"));

        const auto loaded = QuestionnaireStore::loadCached("en", m_dir);
        QVERIFY(!loaded.failure);
        QVERIFY(loaded.payload == payload);
    }

    // Only a regular file of a sane size is read from the cache: a FIFO would block the start,
    // a device never ends.
    void cacheFileThatIsNoRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("FIFO") << "fifo"
                              << "Disk error: the cache file is not a regular file";
        QTest::newRow("link to a device") << "device"
                                          << "Disk error: the cache file is not a regular file";
        QTest::newRow("huge file") << "huge"
                                   << "Disk error: the cache file is larger than 67108864 bytes";
    }
    // The planted path is a FIFO, a symlink to a device, or a sparse file one byte over
    // maxJsonBytes. Each must give a disk failure and no payload, without blocking on the FIFO or
    // reading the device without end.
    void cacheFileThatIsNoRegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        QVERIFY(QDir().mkpath(m_dir));
        const QString path = cacheFile("en");
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "device") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(maxJsonBytes) + 1)); // sparse: no disk is used
        }
        const auto loaded = QuestionnaireStore::loadCached("en", m_dir);
        QVERIFY(!loaded.payload);
        QVERIFY(loaded.failure);
        QCOMPARE(loaded.failure->errorDescription(), failure);
    }

    // A reply larger than a document may be is cut off as soon as that is known: at once when
    // its length is announced, and as soon as that much has arrived when it streams without end.
    void hugeReplyIsCutOff_data() {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced length") << true;
        QTest::newRow("endless stream") << false;
    }
    // EndlessReplyServer either announces a length beyond the limit or streams without end. The
    // wire check allows up to 32 * 2^20 = 33554432 bytes past maxJsonBytes for data already in
    // flight when the reply is dropped.
    void hugeReplyIsCutOff() {
        QFETCH(bool, announced);
        EndlessReplyServer server(announced);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/q.json").arg(server.serverPort()));
        const auto result =
            QCoro::waitFor(QuestionnaireStore::fetch(url, QStringLiteral("en"), m_dir));
        QCOMPARE(describe(result),
                 QStringLiteral("Network error: The questionnaire is larger than 67108864 bytes."));
        // Not much more than the limit went over the wire before the reply was dropped.
        QVERIFY2(server.bytesSent() < qint64(maxJsonBytes) + 32 * (1 << 20),
                 qPrintable(QString::number(server.bytesSent())));
        QVERIFY(!QFileInfo::exists(cacheFile("en")));
    }

    // The server offers a max-age of an hour, yet both fetches must reach it: nothing answers the
    // second request from an HTTP cache.
    void eachDownloadGoesToTheServer() {
        Reply reply = Reply::json(document("en", 6));
        reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
        m_server->setReply("/q.json", reply);
        QCOMPARE(describe(fetch("/q.json", "en")), QString());
        QCOMPARE(describe(fetch("/q.json", "en")), QString());
        QCOMPARE(m_server->requests().size(), 2);
    }

    // A 500 status alone does not fail the fetch. The body is parsed and, being a valid Dutch
    // version-6 document, saved.
    void errorStatusBodyIsStillRead() {
        m_server->setReply("/q.json", Reply::json(document("nl", 6), 500));
        QCOMPARE(describe(fetch("/q.json", "nl")), QString());
        QVERIFY(QFile::exists(cacheFile("nl")));
    }

    // Rows cover the language and version checks, bodies that are not a document, error pages and
    // a dropped connection. When both language and version are wrong, only the language is
    // reported. Language matching is case-sensitive, so 'EN' is refused for 'en'.
    void failedDownloads_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected"); // a prefix when it ends in ": "
        const int answer = int(Reply::Action::Answer);
        QTest::newRow("wrong language")
            << answer << 200 << document("nl", 6) << "en"
            << "Questionnaire schema mismatch: payload language 'nl' does not match expected 'en'";
        QTest::newRow("language case differs")
            << answer << 200 << document("EN", 6) << "en"
            << "Questionnaire schema mismatch: payload language 'EN' does not match expected 'en'";
        QTest::newRow("wrong version")
            << answer << 200 << document("nl", 5) << "nl"
            << "Questionnaire schema mismatch: version 5 is not supported (expected 6)";
        QTest::newRow("wrong in both: the language is named")
            << answer << 200 << document("nl", 7) << "en"
            << "Questionnaire schema mismatch: payload language 'nl' does not match expected 'en'";
        // Malformed rows end in ': ' because the parser's own detail follows. The test then only
        // requires some detail after the prefix.
        QTest::newRow("malformed JSON") << answer << 200 << QByteArray("{\"version\": 6,") << "en"
                                        << "Questionnaire JSON malformed: ";
        QTest::newRow("JSON that is no document") << answer << 200 << QByteArray("[]") << "en"
                                                  << "Questionnaire JSON malformed: ";
        QTest::newRow("empty body") << answer << 200 << QByteArray() << "en"
                                    << "Questionnaire JSON malformed: ";
        QTest::newRow("404 with an HTML page")
            << answer << 404 << QByteArray("<html><body>Not Found</body></html>") << "en"
            << "Questionnaire JSON malformed: ";
        // Qt files a 407 among the proxy failures; its body is read like any other reply's.
        QTest::newRow("407 with a JSON body")
            << answer << 407 << QByteArray("{\"error\": \"proxy\"}") << "en"
            << "Questionnaire JSON malformed: ";
        // Drop closes the connection without any status line. This is the only row that fails as a
        // network error rather than on the body.
        QTest::newRow("connection closed without a reply")
            << int(Reply::Action::Drop) << 0 << QByteArray() << "en"
            << "Network error: ";
    }
    void failedDownloads() {
        QFETCH(int, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // Only the 404 row is served as HTML. Every other body goes out as JSON with the row's
        // status.
        Reply reply = status == 404 ? Reply::raw(status, body, "text/html; charset=utf-8")
                                    : Reply::json(body, status);
        reply.action = Reply::Action(action);
        m_server->setReply("/q.json", reply);

        const QString text = describe(fetch("/q.json", language));
        // For prefix rows the text must start with the prefix and carry more after it, e.g.
        // 'Network error: ' followed by the network layer's message.
        if (expected.endsWith(": ")) {
            QVERIFY2(text.startsWith(expected) && text.size() > expected.size(), qPrintable(text));
        } else {
            QCOMPARE(text, expected);
        }
        // No kind of failure may create the cache file.
        QVERIFY(!QFile::exists(cacheFile(language)));
    }

    // The server accepts the request and never answers. The clock stops 1 ms short of
    // QuestionnaireStore::timeout and the task must still be pending; the last millisecond then
    // ends it with a timeout error and no file.
    void silentServerTimesOut() {
        m_server->setReply("/q.json", Reply::hang());
        auto task = QuestionnaireStore::fetch(m_server->url("/q.json"), "en", m_dir);
        // The clock is moved only once the request has reached the server, so the fetch is in
        // flight when time passes.
        QTRY_COMPARE(m_server->requests().size(), 1);
        m_clock->advance(QuestionnaireStore::timeout - std::chrono::milliseconds(1));
        // Gives any due timer work a chance to run before the task is checked, so a premature
        // timeout would show here.
        QCoreApplication::processEvents();
        QVERIFY(!task.isReady());
        m_clock->advance(std::chrono::milliseconds(1));
        QCOMPARE(describe(QCoro::waitFor(task)),
                 QStringLiteral("Network error: The request timed out."));
        QVERIFY(!QFile::exists(cacheFile("en")));
    }

    // Documents come from the web only. Any other address is refused before a request, even one
    // that would yield a valid document, and nothing is written.
    void onlyWebAddressesAreFetched_data() {
        // Encoded only into the data: row. Its content is valid, so a refusal of that row cannot
        // come from the document itself.
        const QByteArray valid = document("en", 6);
        // "{local}" stands for a file that holds a valid document.
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file://{local}");
        QTest::newRow("file, upper case") << QStringLiteral("FILE://{local}");
        QTest::newRow("data") << QStringLiteral("data:application/json;base64,") +
                                     QString::fromLatin1(valid.toBase64());
        QTest::newRow("resource") << QStringLiteral("qrc:/qt/qml/Vantaline/App/Main.qml");
        QTest::newRow("resource path") << QStringLiteral(":/qt/qml/Vantaline/App/Main.qml");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/q.json");
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/q.json");
    }
    // {local} is replaced by a real file holding a valid document, so only the scheme check can
    // refuse the file rows.
    void onlyWebAddressesAreFetched() {
        QFETCH(QString, address);
        const QString local = QDir(m_env->root()).filePath("local.json");
        writeFile(local, document("en", 6));
        const QUrl url(address.replace(QStringLiteral("{local}"), local));
        const QString text = describe(QCoro::waitFor(QuestionnaireStore::fetch(url, "en", m_dir)));
        QCOMPARE(text,
                 QStringLiteral("Network error: Only http and https addresses can be downloaded."));
        QVERIFY(!QFile::exists(cacheFile("en")));
    }

    // The scheme check ignores case: an address starting with 'HTTP:' is downloaded and saved like
    // one starting with 'http:'.
    void webAddressesInAnyCaseAreFetched() {
        m_server->setReply("/q/en.json", Reply::json(document("en", 6)));
        QUrl url = m_server->url("/q/en.json");
        const QUrl upper(url.toString().replace(QStringLiteral("http:"), QStringLiteral("HTTP:")));
        QCOMPARE(describe(QCoro::waitFor(QuestionnaireStore::fetch(upper, "en", m_dir))),
                 QString());
        QVERIFY(QFile::exists(cacheFile("en")));
    }

    // Connecting to refusingLoopbackPort fails. Only the 'Network error: ' prefix and some detail
    // after it are checked (15 is that prefix's length).
    void refusedConnectionIsANetworkError() {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/q.json").arg(refusingLoopbackPort()));
        const QString text = describe(QCoro::waitFor(QuestionnaireStore::fetch(url, "en", m_dir)));
        QVERIFY2(text.startsWith("Network error: ") && text.size() > 15, qPrintable(text));
    }

    // A body that stops short of its announced length is a network error rather than malformed
    // JSON, and nothing is saved.
    void replyCutOffAfterItsStatusIsANetworkError() {
        // The server sends a status and half the announced body, then hangs up.
        m_server->setReply("/q.json", Reply::json(document("en", 6)).cutOff());
        const QString text = describe(fetch("/q.json", "en"));
        QVERIFY2(text.startsWith("Network error: "), qPrintable(text));
        QVERIFY(!QFile::exists(cacheFile("en")));
    }

    // After one good save, each failure in turn (wrong version, wrong language, an HTML 404, a
    // dropped connection) must report an error and leave the earlier bytes exactly as they were.
    void failedDownloadKeepsTheEarlierFile() {
        m_server->setReply("/q.json", Reply::json(document("en", 6, "First")));
        QCOMPARE(describe(fetch("/q.json", "en")), QString());
        const QByteArray first = fileBytes(cacheFile("en"));
        QVERIFY(first.contains("First"));

        const QList<Reply> failures{
            Reply::json(document("en", 5, "Second")), Reply::json(document("nl", 6, "Second")),
            Reply::raw(404, "<html>gone</html>", "text/html; charset=utf-8"), Reply::drop()};
        for (const Reply& failure : failures) {
            m_server->setReply("/q.json", failure);
            QVERIFY(!describe(fetch("/q.json", "en")).isEmpty());
            QCOMPARE(fileBytes(cacheFile("en")), first);
        }
    }

    // The second save of the same language must give the file a new inode. Afterwards the folder
    // must hold that one file only, hidden files included, so no temporary or backup file is left
    // behind.
    void saveReplacesTheFileAtomically() {
        m_server->setReply("/q.json", Reply::json(document("en", 6, "First")));
        QCOMPARE(describe(fetch("/q.json", "en")), QString());
        const ino_t before = inode(cacheFile("en"));
        QVERIFY(before != 0);

        m_server->setReply("/q.json", Reply::json(document("en", 6, "Second")));
        QCOMPARE(describe(fetch("/q.json", "en")), QString());
        // A new file was moved into place: never the old file written over in place.
        QVERIFY(inode(cacheFile("en")) != before);
        QVERIFY(fileBytes(cacheFile("en")).contains("Second"));
        QCOMPARE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"questionnaire.en.json"});
    }

    // A plain file planted at m_dir makes creating the cache folder fail. Saving must then give a
    // FileError with a non-empty description.
    void saveFailuresAreReported() {
        const auto payload = *decodeJson<QuestionnairePayload>(document("en", 6));
        // The cache folder cannot be created where a file stands.
        writeFile(m_dir, "not a folder");
        const auto blocked = QuestionnaireStore::save(payload, "en", m_dir);
        QVERIFY(blocked && std::holds_alternative<QuestionnaireStore::FileError>(*blocked));
        QVERIFY(!QuestionnaireStore::errorDescription(*blocked).isEmpty());

        // A download whose save fails passes the same error on.
        m_server->setReply("/q.json", Reply::json(document("en", 6)));
        // The served document is valid, so the only possible failure is the save, and fetch must
        // return that FileError instead of a payload.
        const auto result = fetch("/q.json", "en");
        const auto* error = std::get_if<QuestionnaireStore::Error>(&result);
        QVERIFY(error && std::holds_alternative<QuestionnaireStore::FileError>(*error));
    }

    // Languages outside the supported set are refused before any file name is formed, including
    // path-like and empty ones.
    void unknownLanguagesNeverNameAFile_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("other language") << "de";
        QTest::newRow("path") << "../../evil";
        QTest::newRow("absolute path") << "/tmp/evil";
        QTest::newRow("empty") << "";
    }
    // The served document's language equals the requested one, so only the language-support check
    // can refuse it. fetch reports a disk error, save returns a Failure, cacheFilePath gives
    // nothing and loadCached no payload. Finally, no file with 'questionnaire.' in its name may
    // exist anywhere under the environment root.
    void unknownLanguagesNeverNameAFile() {
        QFETCH(QString, language);
        m_server->setReply("/q.json", Reply::json(document(language, 6)));
        QCOMPARE(describe(fetch("/q.json", language)),
                 "Disk error: questionnaire language '" + language + "' is not supported");
        const auto payload = *decodeJson<QuestionnairePayload>(document(language, 6));
        const auto saved = QuestionnaireStore::save(payload, language, m_dir);
        QVERIFY(saved && std::holds_alternative<QuestionnaireStore::Failure>(*saved));
        QVERIFY(!QuestionnaireStore::cacheFilePath(language, m_dir));
        QVERIFY(!QuestionnaireStore::loadCached(language, m_dir).payload);

        QDirIterator files(m_env->root(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QVERIFY2(!path.contains("questionnaire."), qPrintable(path));
        }
    }

    void loadingCacheFiles() {
        // No file: nothing, and no failure.
        auto loaded = QuestionnaireStore::loadCached("en", m_dir);
        QVERIFY(!loaded.payload && !loaded.failure);

        // Neither language nor version is checked on the way back.
        writeFile(cacheFile("en"), document("nl", 5));
        loaded = QuestionnaireStore::loadCached("en", m_dir);
        QVERIFY(!loaded.failure);
        QCOMPARE(loaded.payload->language, QStringLiteral("nl"));
        QCOMPARE(loaded.payload->version, qint64(5));

        // Unparseable content gives a malformedJSON failure rather than an empty result.
        writeFile(cacheFile("en"), "{ not json");
        loaded = QuestionnaireStore::loadCached("en", m_dir);
        QVERIFY(!loaded.payload);
        QCOMPARE(loaded.failure->kind, QuestionnaireStore::Failure::Kind::malformedJSON);
        QVERIFY(loaded.failure->errorDescription().startsWith("Questionnaire JSON malformed: "));

        // A file that exists but cannot be read.
        QVERIFY(QDir().mkpath(cacheFile("nl")));
        loaded = QuestionnaireStore::loadCached("nl", m_dir);
        QVERIFY(!loaded.payload);
        QCOMPARE(loaded.failure->kind, QuestionnaireStore::Failure::Kind::disk);
        QVERIFY(loaded.failure->errorDescription().startsWith("Disk error: "));
    }

    // Documents beyond the limits are refused whole, naming the first limit they break; right at
    // the limits they are taken.
    void documentLimits_data() {
        QTest::addColumn<QList<int>>("questions");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("expected"); // empty when the document is taken
        // The limits are at most 1000 questions per slot and 500 options per question. Slots are
        // checked in order, so with slots of 1000 and 1001 questions the error names the second
        // slot, 'q2'.
        QTest::newRow("1,000 questions") << QList<int>{1000} << 0 << QString();
        QTest::newRow("1,001 questions")
            << QList<int>{1000} + QList<int>{1001} << 0
            << "Questionnaire schema mismatch: questionnaire 'q2' has 1001 questions (at most "
               "1000 are allowed)";
        QTest::newRow("500 options") << QList<int>{3} << 500 << QString();
        QTest::newRow("501 options")
            << QList<int>{3} << 501
            << "Questionnaire schema mismatch: question 'q0' of questionnaire 'q1' has 501 "
               "options (at most 500 are allowed)";
        // Slots without questions break no limit, and the document is taken.
        QTest::newRow("no questions at all") << QList<int>{0, 0} << 0 << QString();
    }
    // The same body is then planted as a cache file. loadCached must apply the same limits and
    // report the same text; an empty expected text means a payload is returned.
    void documentLimits() {
        QFETCH(QList<int>, questions);
        QFETCH(int, options);
        QFETCH(QString, expected);
        const QByteArray body = sizedDocument(questions, options);
        m_server->setReply("/q.json", Reply::json(body));
        QCOMPARE(describe(fetch("/q.json", "en")), expected);
        QCOMPARE(QFile::exists(cacheFile("en")), expected.isEmpty());

        // A cache file beyond them (kept before they were kept to) is not taken either.
        writeFile(cacheFile("en"), body);
        const auto loaded = QuestionnaireStore::loadCached("en", m_dir);
        QCOMPARE(loaded.payload.has_value(), expected.isEmpty());
        QCOMPARE(loaded.failure ? loaded.failure->errorDescription() : QString(), expected);
    }

    // The body is read on the reading thread: while that thread is busy, a download that has
    // fully arrived waits for it instead of being read on the event loop, which stays free.
    void documentIsReadOffTheEventLoop() {
        m_server->setReply("/q.json", Reply::json(document("en", 6)));
        // busy tells the test that the reading thread is occupied; release lets that thread go.
        QSemaphore release;
        QSemaphore busy;
        // Occupies readingPool with a task that waits on release, so the downloaded body cannot be
        // read until the test lets it go.
        QuestionnaireStore::readingPool().start([&] {
            busy.release();
            release.acquire();
        });
        busy.acquire();
        bool released = false;
        // Frees the pool thread even if a check below fails and returns early, so the pool does
        // not stay blocked for later tests.
        const auto unblock = qScopeGuard([&] {
            if (!released) {
                release.release();
            }
        });

        auto task = QuestionnaireStore::fetch(m_server->url("/q.json"), "en", m_dir);
        // Told when the reply has come in; checked once the event loop has handled it whole.
        auto* network = QCoreApplication::instance()->findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        bool arrived = false;
        bool readyOnArrival = true;
        // The queued call runs only after the event loop has finished handling the finished
        // signal. readyOnArrival therefore shows whether the fetch completed on the loop itself.
        // It must still be pending, since its reading waits for the pool.
        QObject::connect(network, &QNetworkAccessManager::finished, this, [&] {
            QMetaObject::invokeMethod(
                this,
                [&] {
                    arrived = true;
                    readyOnArrival = task.isReady();
                },
                Qt::QueuedConnection);
        });
        QTRY_VERIFY(arrived);
        release.release();
        released = true;
        QVERIFY(!readyOnArrival);
        QCOMPARE(describe(QCoro::waitFor(task)), QString());
        QVERIFY(QFile::exists(cacheFile("en")));
        // Disconnects because the lambdas capture locals by reference and would otherwise be
        // called for later replies.
        QObject::disconnect(network, nullptr, this, nullptr);
    }

    // cacheDirectory(support, temp) builds the folder under the support path, or under the temp
    // path when support is empty. The default form uses AppPaths::applicationSupport() and must
    // not create the folder.
    void cacheDirectory() {
        QCOMPARE(QuestionnaireCacheStore::cacheDirectory("/data/support", "/data/tmp"),
                 QStringLiteral("/data/support/zub.korvix.vantaline/questionnaires"));
        QCOMPARE(QuestionnaireCacheStore::cacheDirectory("", "/data/tmp"),
                 QStringLiteral("/data/tmp/zub.korvix.vantaline/questionnaires"));
        QCOMPARE(QuestionnaireCacheStore::cacheDirectory(),
                 AppPaths::applicationSupport() + "/zub.korvix.vantaline/questionnaires");
        QVERIFY(!QFileInfo::exists(QuestionnaireCacheStore::cacheDirectory()));
    }

    // Each failure kind puts its own label before the detail; the unknown kind ignores the detail
    // and gives fixed text.
    void failureDescriptions_data() {
        using Failure = QuestionnaireStore::Failure;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("malformed")
            << int(Failure::Kind::malformedJSON) << "Questionnaire JSON malformed: detail";
        QTest::newRow("mismatch") << int(Failure::Kind::schemaMismatch)
                                  << "Questionnaire schema mismatch: detail";
        QTest::newRow("network") << int(Failure::Kind::network) << "Network error: detail";
        QTest::newRow("disk") << int(Failure::Kind::disk) << "Disk error: detail";
        QTest::newRow("unknown") << int(Failure::Kind::unknown) << "Unknown questionnaire error";
    }
    void failureDescriptions() {
        QFETCH(int, kind);
        QFETCH(QString, description);
        const QuestionnaireStore::Failure failure{QuestionnaireStore::Failure::Kind(kind),
                                                  "detail"};
        QCOMPARE(failure.errorDescription(), description);
    }
};

// Runs under a QCoreApplication, without a GUI. documentIsReadOffTheEventLoop looks up the store's
// QNetworkAccessManager among that application's children.
QTEST_GUILESS_MAIN(TestQuestionnaireStore)
#include "tst_questionnairestore.moc"
