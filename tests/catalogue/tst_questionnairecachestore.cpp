/*
 * Tests a store that keeps questionnaire payloads per language and answers lookups for questions,
 * intro texts, explainers, slot metadata and fetch info. Lookups use an effective language derived
 * from the active one the user picks. Every test gets a fresh TestEnvironment and a shared manual
 * clock from init, and cleanup tears both down after moving the clock on. The helpers build small
 * payloads whose slots hold numbered questions, and write encoded payloads as cache files that
 * loadCachedPayloads reads back. Refresh is run against a local HTTP responder and waited on
 * synchronously with QCoro::waitFor.
 */
#include "HttpResponder.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "platform/AppSettings.h"
#include "protocol/JsonWriting.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// Builds a question whose text is its id followed by "?", leaving every other field at its
// default.
QuestionnaireQuestion question(const QString& id) {
    QuestionnaireQuestion q;
    q.id = id;
    q.text = id + "?";
    return q;
}

// For example, slot("q1", 2) gives a slot titled "Title q1" holding questions q1_0 and q1_1. Its
// intro text stays absent unless one is passed.
QuestionnairePayloadSlot slot(const QString& id, int questionCount,
                              std::optional<QString> introText = std::nullopt) {
    QuestionnairePayloadSlot s;
    s.id = id;
    s.title = "Title " + id;
    s.introText = std::move(introText);
    for (int i = 0; i < questionCount; ++i) {
        s.questions.append(question(QStringLiteral("%1_%2").arg(id).arg(i)));
    }
    return s;
}

// Version is always 6 and the title is "Set <language>". fetchedAt is left unset, so merge stamps
// the clock time instead, as lastFetched checks.
QuestionnairePayload payload(const QString& language, QList<QuestionnairePayloadSlot> slotList) {
    QuestionnairePayload p;
    p.version = 6;
    p.language = language;
    p.title = "Set " + language;
    p.slotList = std::move(slotList);
    return p;
}

// What questions() returns when the effective language has no cached slot with the asked id. Tests
// compare it by value.
const QList<QuestionnaireQuestion> fallback{question("fallback")};

// The store's built-in Dutch intro for q0, returned while no intro is cached. The literal holds
// UTF-8 bytes, hence fromUtf8.
const QString dutchWelcome = QString::fromUtf8(
    "Verwelkom de deelnemer, leg het apparaat en de identiteit vast en bevestig de toestemming "
    "v\xC3\xB3\xC3\xB3r de studieprocedures.");
// The English counterpart of dutchWelcome, returned for q0 when the effective language is "en" and
// nothing is cached.
const QString englishWelcome = QStringLiteral(
    "Welcome the participant, capture the device and identity, and confirm consent before any "
    "study procedure.");

// Writes into the directory the store reads from, as questionnaire.<language>.json.
void writeCacheFile(const QString& language, const QByteArray& bytes) {
    const QString dir = QuestionnaireCacheStore::cacheDirectory();
    QDir().mkpath(dir);
    QFile file(QDir(dir).filePath("questionnaire." + language + ".json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Pretty, key-sorted JSON bytes, the form the cache files in these tests are written in.
QByteArray encoded(const QuestionnairePayload& p) {
    return *encodeJson(p.toJson(), JsonLayout::prettySorted).bytes;
}

} // namespace

// Tests for QuestionnaireCacheStore. Each test function builds its own stores, so no state is
// carried between them except what cleanup and init reset.
class TestQuestionnaireCacheStore : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    // Its nowMs() is the time merge stamps onto payloads that carry no fetchedAt, as lastFetched
    // compares.
    std::unique_ptr<SharedManualClock> m_clock;

private slots:
    // Qt Test runs init before every test function, so settings and cache files never carry over
    // from one test to the next.
    void init() {
        m_env = std::make_unique<TestEnvironment>();
        // The clock starts at a fixed millisecond value and moves only when advanced.
        m_clock = std::make_unique<SharedManualClock>(1'750'000'000'000);
    }

    void cleanup() {
        m_clock->advance(QuestionnaireStore::timeout); // lets finished downloads' deadlines pass
        // Reverse of the creation order in init: the clock goes before the environment.
        m_clock.reset();
        m_env.reset();
    }

    // With nothing cached and no saved setting, the default language is in effect. Every slot
    // gives the fallback and no explainer. Nothing is written to settings.
    void emptyStore() {
        QuestionnaireCacheStore store;
        QCOMPARE(store.activeLanguage(), QStringLiteral("nl"));
        QCOMPARE(store.effectiveLanguage(), QStringLiteral("nl"));
        for (const char* id : {"q0", "q1", "q2", "q3"}) {
            QCOMPARE(store.questions(id, fallback), fallback);
            QVERIFY(!store.explainer("stress", id));
        }
        // Only q0 has a built-in intro, so q1 gives none.
        QCOMPARE(store.introText("q0"), std::optional(dutchWelcome));
        QVERIFY(!store.introText("q1"));
        QVERIFY(store.languages().isEmpty() && store.lastFetched().isEmpty());
        QVERIFY(!AppSettings::contains(QuestionnaireCacheStore::activeLanguageKey));
    }

    void supportedAndDefaultLanguages() {
        // Listed in this order. shared() hands back the same instance on every call.
        QCOMPARE(QuestionnaireCacheStore::supportedLanguages(), (QStringList{"en", "nl"}));
        QCOMPARE(QuestionnaireCacheStore::defaultLanguage(), QStringLiteral("nl"));
        QCOMPARE(QuestionnaireCacheStore::activeLanguageKey,
                 QStringLiteral("questionnaireCacheStore.activeLanguage"));
        QCOMPARE(&QuestionnaireCacheStore::shared(), &QuestionnaireCacheStore::shared());
    }

    // Only an exact "en" or "nl" stays as the effective language. Anything else, including
    // uppercase "NL" and the empty string, maps to "en" rather than to the default "nl".
    void effectiveLanguage_data() {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("effective");
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("nl") << "nl"
                            << "nl";
        QTest::newRow("de") << "de"
                            << "en";
        QTest::newRow("NL") << "NL"
                            << "en";
        QTest::newRow("empty") << ""
                               << "en";
    }
    void effectiveLanguage() {
        QFETCH(QString, active);
        QFETCH(QString, effective);
        QuestionnaireCacheStore store;
        // The two languages differ in q1's question count (1 for en, 2 for nl) and in q0's intro,
        // so both checks show which language a lookup used.
        store.merge(payload("en", {slot("q1", 1), slot("q0", 0, "intro en")}));
        store.merge(payload("nl", {slot("q1", 2), slot("q0", 0, "intro nl")}));
        store.setActiveLanguage(active);
        // The active language is kept verbatim even when it is unsupported; only the effective one
        // is mapped.
        QCOMPARE(store.activeLanguage(), active);
        QCOMPARE(store.effectiveLanguage(), effective);
        QCOMPARE(store.questions("q1", fallback).size(), effective == "en" ? 1 : 2);
        QCOMPARE(store.introText("q0"), std::optional("intro " + effective));
    }

    void settingTheLanguage() {
        // Setting the current value ("nl" by default) is a no-op: no signal and no saved key. A
        // real change emits once and writes the key.
        QuestionnaireCacheStore store;
        QSignalSpy changed(&store, &QuestionnaireCacheStore::activeLanguageChanged);
        store.setActiveLanguage("nl");
        QCOMPARE(changed.count(), 0);
        QVERIFY(!AppSettings::contains(QuestionnaireCacheStore::activeLanguageKey));

        store.setActiveLanguage("en");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(AppSettings::value(QuestionnaireCacheStore::activeLanguageKey).toString(),
                 QStringLiteral("en"));
        QCOMPARE(store.savedActiveLanguage(), QStringLiteral("en"));

        store.setActiveLanguage("de"); // any text is kept and saved
        QCOMPARE(changed.count(), 2);
        QCOMPARE(store.savedActiveLanguage(), QStringLiteral("de"));
        // The same value is readable through the Qt property system under "activeLanguage".
        QCOMPARE(store.property("activeLanguage").toString(), QStringLiteral("de"));
    }

    void restoringTheSavedLanguage_data() {
        // The active column is the language expected after loadCachedPayloads.
        QTest::addColumn<QString>("saved"); // empty: nothing saved
        QTest::addColumn<QString>("active");
        QTest::newRow("nothing saved") << ""
                                       << "nl";
        QTest::newRow("en restored") << "en"
                                     << "en";
        QTest::newRow("nl restored") << "nl"
                                     << "nl";
        QTest::newRow("fr not restored") << "fr"
                                         << "nl";
    }
    // The saved setting is applied by loadCachedPayloads and only when it names a supported
    // language. For example, "fr" leaves the default "nl".
    void restoringTheSavedLanguage() {
        QFETCH(QString, saved);
        QFETCH(QString, active);
        if (!saved.isEmpty()) {
            AppSettings::setValue(QuestionnaireCacheStore::activeLanguageKey, saved);
        }
        QuestionnaireCacheStore store;
        QCOMPARE(store.activeLanguage(), QStringLiteral("nl")); // not read when created
        store.loadCachedPayloads();
        QCOMPARE(store.activeLanguage(), active);
        // Loading never rewrites the setting, so an unsupported saved value stays, and a missing
        // key reads as an empty string.
        QCOMPARE(AppSettings::value(QuestionnaireCacheStore::activeLanguageKey).toString(), saved);
    }

    void loadingCacheFiles() {
        writeCacheFile("en", encoded(payload("en", {slot("q1", 3)})));
        // A file named for one language holds the other: it is kept under the language it names.
        writeCacheFile("nl", encoded(payload("en", {slot("q2", 4)})));
        QuestionnaireCacheStore store;
        store.loadCachedPayloads();
        // Only "en" appears, because both files hold English payloads and a file's name does not
        // create a language entry.
        QCOMPARE(store.languages().keys(), QStringList{"en"});
        // q2 comes from the file named for nl, now filed under en.
        QVERIFY(store.languages()["en"].contains("q2"));

        writeCacheFile("en", encoded(payload("nl", {slot("q1", 5)})));
        writeCacheFile("nl", "not json");
        QuestionnaireCacheStore other;
        // Here the en-named file holds Dutch content and the nl-named file is not JSON.
        other.loadCachedPayloads(); // the unreadable file is skipped quietly
        QCOMPARE(other.languages().keys(), QStringList{"nl"});
        // The default active language "nl" reads the Dutch payload found in the en-named file: 5
        // questions.
        QCOMPARE(other.questions("q1", fallback).size(), 5);
    }

    // A merge replaces every slot of its language and leaves other languages untouched.
    void mergeReplacesTheLanguage() {
        QuestionnaireCacheStore store;
        store.setActiveLanguage("en");
        store.merge(payload("en", {slot("q1", 1), slot("q2", 2), slot("q3", 3)}));
        store.merge(payload("nl", {slot("q3", 4)}));
        // Active "en" reads en's 3 q3 questions, not nl's 4.
        QCOMPARE(store.questions("q3", fallback).size(), 3);

        store.merge(payload("en", {slot("q1", 1), slot("q2", 2)}));
        // The new en payload lacks q3, so q3 is gone from en and the fallback comes back.
        QCOMPARE(store.questions("q3", fallback), fallback);
        QCOMPARE(store.questions("q2", fallback).size(), 2);
        store.setActiveLanguage("nl");
        QCOMPARE(store.questions("q3", fallback).size(), 4);
    }

    // Slots with any id are stored, not just q0 to q3, and an empty question list is stored as
    // empty.
    void mergeKeepsEverySlotAndEmptyLists() {
        QuestionnaireCacheStore store;
        store.merge(payload("nl", {slot("q0", 2), slot("extra", 1), slot("q2", 0)}));
        QCOMPARE(store.questions("q0", fallback).size(), 2);
        QCOMPARE(store.questions("extra", fallback).size(), 1);
        QVERIFY(store.questions("q2", fallback).isEmpty()); // cached and empty: not the fallback
    }

    // When one payload repeats a slot id, the later slot decides the questions, title and intro.
    // Its explainer map replaces the earlier one only when it has one.
    void laterSlotWithTheSameIdWins() {
        QuestionnairePayloadSlot first = slot("q1", 1, "first intro");
        first.explainerMap = QuestionnaireTextMap{{"stress", "first"}};
        QuestionnairePayloadSlot second = slot("q1", 2);
        second.title = "Second";
        QuestionnaireCacheStore store;
        store.merge(payload("nl", {first, second}));
        QCOMPARE(store.questions("q1", fallback).size(), 2);
        QCOMPARE(store.slotMeta()["nl"]["q1"].title, QStringLiteral("Second"));
        QVERIFY(!store.introText("q1")); // the later slot has none
        // The later slot has no explainers, so the earlier ones stay.
        QCOMPARE(store.explainer("stress", "q1"), std::optional<QString>("first"));

        QuestionnairePayloadSlot third = slot("q1", 1);
        third.explainerMap = QuestionnaireTextMap{{"other", "third"}};
        // The third slot has its own map, which replaces the first slot's map whole rather than
        // key by key.
        store.merge(payload("nl", {first, third}));
        QVERIFY(!store.explainer("stress", "q1"));
        QCOMPARE(store.explainer("other", "q1"), std::optional<QString>("third"));
    }

    // lastFetched keeps, per language, the payload title, version and fetch time.
    void lastFetched() {
        QuestionnaireCacheStore store;
        QuestionnairePayload dated = payload("en", {});
        // A fetchedAt carried by the payload is stored as given.
        dated.fetchedAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
        store.merge(dated);
        QCOMPARE(store.lastFetched()["en"],
                 (QuestionnaireFetchInfo{"Set en", 6, *dated.fetchedAt}));

        // With no fetchedAt, merge records the clock's current time as UTC.
        store.merge(payload("nl", {}));
        QCOMPARE(store.lastFetched()["nl"].fetchedAt,
                 QDateTime::fromMSecsSinceEpoch(m_clock->nowMs(), Qt::UTC));
    }

    void introAndExplainers() {
        QuestionnaireCacheStore store;
        store.setActiveLanguage("en");
        // Before any merge, the built-in English intro for q0.
        QCOMPARE(store.introText("q0"), std::optional(englishWelcome));

        QuestionnairePayloadSlot q1 = slot("q1", 1, "Hello");
        q1.explainerMap = QuestionnaireTextMap{{"stress", "About stress"}};
        store.merge(payload("en", {slot("q0", 0, "Cached welcome"), q1}));
        QCOMPARE(store.introText("q0"), std::optional<QString>("Cached welcome"));
        QCOMPARE(store.introText("q1"), std::optional<QString>("Hello"));
        QCOMPARE(store.explainer("stress", "q1"), std::optional<QString>("About stress"));
        QVERIFY(!store.explainer("sleep", "q1"));
        QVERIFY(!store.explainer("stress", "q2"));

        // An empty string is still a cached intro and is returned as is, not replaced by the
        // built-in text.
        store.merge(payload("en", {slot("q0", 0, "")}));
        QCOMPARE(store.introText("q0"), std::optional<QString>(""));
        // A slot with no intro brings the built-in text back.
        store.merge(payload("en", {slot("q0", 0)}));
        QCOMPARE(store.introText("q0"), std::optional(englishWelcome));
        store.setActiveLanguage("nl");
        // No Dutch payload is cached, so switching to nl gives the built-in Dutch intro.
        QCOMPARE(store.introText("q0"), std::optional(dutchWelcome));
    }

    void mergeNotifiesEveryMap() {
        QuestionnaireCacheStore store;
        QSignalSpy languages(&store, &QuestionnaireCacheStore::languagesChanged);
        QSignalSpy fetched(&store, &QuestionnaireCacheStore::lastFetchedChanged);
        QSignalSpy meta(&store, &QuestionnaireCacheStore::slotMetaChanged);
        QSignalSpy explainers(&store, &QuestionnaireCacheStore::slotExplainerMapChanged);
        QSignalSpy language(&store, &QuestionnaireCacheStore::activeLanguageChanged);
        // One merge emits each map's change signal exactly once and leaves the active language
        // alone.
        store.merge(payload("en", {slot("q1", 1)}));
        QCOMPARE(languages.count(), 1);
        QCOMPARE(fetched.count(), 1);
        QCOMPARE(meta.count(), 1);
        QCOMPARE(explainers.count(), 1);
        QCOMPARE(language.count(), 0);
    }

    void refresh() {
        HttpResponder server;
        // Listens on a local port; url() builds addresses on it.
        QVERIFY(server.listen());
        server.setReply("/en.json",
                        HttpResponder::Reply::json(encoded(payload("en", {slot("q1", 3)}))));
        QuestionnaireCacheStore store;
        store.setActiveLanguage("en");
        QSignalSpy languages(&store, &QuestionnaireCacheStore::languagesChanged);
        // refresh yields an optional error, empty on success. waitFor blocks until the coroutine
        // finishes.
        auto error = QCoro::waitFor(store.refresh(server.url("/en.json"), "en"));
        QVERIFY(!error);
        QCOMPARE(languages.count(), 1);
        QCOMPARE(store.questions("q1", fallback).size(), 3);
        // A successful refresh also leaves a cache file that QuestionnaireStore::loadCached can
        // read from the store's directory.
        QVERIFY(QuestionnaireStore::loadCached("en", QuestionnaireCacheStore::cacheDirectory())
                    .payload);

        // A failed refresh changes nothing and passes the error on.
        server.setReply("/en.json",
                        HttpResponder::Reply::json(encoded(payload("nl", {slot("q1", 1)}))));
        // The server now answers the en request with a Dutch payload, and the refresh reports a
        // schema mismatch.
        error = QCoro::waitFor(store.refresh(server.url("/en.json"), "en"));
        QVERIFY(error);
        QVERIFY(QuestionnaireStore::errorDescription(*error).startsWith(
            "Questionnaire schema mismatch: "));
        // No signal is emitted and neither the en questions nor the language map change.
        QCOMPARE(languages.count(), 1);
        QCOMPARE(store.questions("q1", fallback).size(), 3);
        QVERIFY(!store.languages().contains("nl"));
    }
};

// Runs the tests under a QCoreApplication. The Q_OBJECT class lives in this .cpp, so its moc
// output is included below.
QTEST_GUILESS_MAIN(TestQuestionnaireCacheStore)
#include "tst_questionnairecachestore.moc"
