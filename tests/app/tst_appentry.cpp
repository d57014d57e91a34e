// The app entry: the start-up task and the scene phase, on the real service talking to the fake
// Korvix peer, with a temporary store and settings, on the manual clock.
#include "HttpResponder.h"
#include "ServiceHarness.h"
#include "TestEnvironment.h"
#include "app/ScenePhase.h"
#include "app/korvix_vantaline_appApp.h"
#include "catalogue/QuestionnaireCacheStore.h"
#include "platform/AppPaths.h"
#include "platform/AppSettings.h"
#include "store/Answer.h"
#include "store/Answers.h"
#include "store/Participant.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

using namespace std::chrono_literals;
using Kind = ConnectionState::Kind;

// Lets ScenePhase be a data column for QFETCH and be read back from the spy's QVariant arguments.
Q_DECLARE_METATYPE(ScenePhase)

class TestAppEntry : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each gets a fresh harness and a newly
    // started app, not yet connected.
    void init() {
        m_harness = std::make_unique<ServiceHarness>();
        startApp();
    }
    void cleanup() {
        // The app goes first, because its service holds the harness's clock, random source and
        // discovery, which must outlive it.
        m_app.reset();
        m_harness->drainClock();
        m_harness.reset();
    }

    // In these rows active needs both an active application and a visible window, and an inactive
    // application with a plain window is inactive. A hidden window gives background even with an
    // active application, and a hidden application gives background even with a maximised window.
    void scenePhaseFor_data() {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<QWindow::Visibility>("visibility");
        QTest::addColumn<ScenePhase>("phase");
        QTest::newRow("in front") << Qt::ApplicationActive << QWindow::Windowed
                                  << ScenePhase::active;
        QTest::newRow("full screen")
            << Qt::ApplicationActive << QWindow::FullScreen << ScenePhase::active;
        QTest::newRow("another window has the focus")
            << Qt::ApplicationInactive << QWindow::Windowed << ScenePhase::inactive;
        QTest::newRow("minimised")
            << Qt::ApplicationInactive << QWindow::Minimized << ScenePhase::background;
        QTest::newRow("hidden window")
            << Qt::ApplicationActive << QWindow::Hidden << ScenePhase::background;
        QTest::newRow("suspended")
            << Qt::ApplicationSuspended << QWindow::Windowed << ScenePhase::background;
        QTest::newRow("application hidden")
            << Qt::ApplicationHidden << QWindow::Maximized << ScenePhase::background;
    }
    void scenePhaseFor() {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(QWindow::Visibility, visibility);
        QFETCH(ScenePhase, phase);
        QCOMPARE(ScenePhaseTracker::scenePhaseFor(state, visibility), phase);
    }

    // The tracker hears the window and the application and announces changes only.
    void trackerFollowsTheWindow() {
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScenePhaseTracker tracker(&window);
        tracker.setApplicationState(Qt::ApplicationActive);
        QCOMPARE(tracker.scenePhase(), ScenePhase::active);
        QSignalSpy changes(&tracker, &ScenePhaseTracker::scenePhaseChanged);

        tracker.setApplicationState(Qt::ApplicationActive);
        QCOMPARE(changes.count(), 0);
        // Hiding is asserted at once, with no event loop turn in between, while showing and
        // minimising are polled with QTRY.
        window.hide();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.last().first().value<ScenePhase>(), ScenePhase::background);
        window.show();
        QTRY_COMPARE(tracker.scenePhase(), ScenePhase::active);
        window.showMinimized();
        QTRY_COMPARE(tracker.scenePhase(), ScenePhase::background);
    }

    // Background stops the service; coming back to the front reconnects.
    void backgroundAndBack() {
        QVERIFY(connectApp());
        m_app->handleScenePhaseChange(ScenePhase::background);
        // Disconnected is expected as soon as the call returns; only the peer side is given time
        // to see its status stream closed.
        QCOMPARE(state(), Kind::disconnected);
        QTRY_COMPARE(m_harness->peer.streamCount(korvixpath::statusStream), 0);

        m_app->handleScenePhaseChange(ScenePhase::active);
        // Active starts the service again at once, so it reads connecting; connected only follows
        // the status pushes of waitUntilConnected.
        QCOMPARE(state(), Kind::connecting);
        QVERIFY(waitUntilConnected());
    }

    // A system overlay (inactive) and back changes nothing.
    void inactiveAndBackChangesNothing() {
        QVERIFY(connectApp());
        // The generation is compared as well, since the state alone would also read connected
        // after a full reconnect.
        const quint64 generation = m_app->korvixService().connectionGeneration();
        m_app->handleScenePhaseChange(ScenePhase::inactive);
        m_app->handleScenePhaseChange(ScenePhase::active);
        QCOMPARE(state(), Kind::connected);
        QCOMPARE(m_app->korvixService().connectionGeneration(), generation);
    }

    // Active while connecting: the connection under way is left alone.
    void activeWhileConnectingChangesNothing() {
        // The health request never gets a reply, which holds the service in connecting for the
        // rest of the test.
        m_harness->peer.setReply(korvixpath::health, FakeReply::hang());
        m_app->korvixService().start();
        QCOMPARE(state(), Kind::connecting);
        const quint64 generation = m_app->korvixService().connectionGeneration();
        m_app->handleScenePhaseChange(ScenePhase::active);
        QCOMPARE(m_app->korvixService().connectionGeneration(), generation);
    }

    // The whole way: the window hidden and shown again.
    void windowHiddenAndShown() {
        QVERIFY(connectApp());
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // From here the window's visibility drives the app's scene phase, and hiding it
        // disconnects the service before hide returns.
        m_app->followScenePhase(&window);
        window.hide();
        QCOMPARE(state(), Kind::disconnected);
        window.show();
        // Showing is polled: the state leaves disconnected only once the window's change is
        // delivered, and connected also needs status pushes.
        QTRY_VERIFY(state() != Kind::disconnected);
        QVERIFY(waitUntilConnected());
    }

    // The start-up task: the service starts, then the stored questionnaire URLs are downloaded,
    // "en" before "nl", each only when it holds a URL; a failed download does not stop the next.
    void startupDownloads_data() {
        // An invalid QVariant means the setting is not stored at all. An `@` in a text stands for
        // the test responder's address, which `store` fills in below.
        QTest::addColumn<QVariant>("en");
        QTest::addColumn<QVariant>("nl");
        QTest::addColumn<int>("enStatus");
        QTest::addColumn<QStringList>("downloaded");
        QTest::newRow("none stored") << QVariant() << QVariant() << 200 << QStringList{};
        QTest::newRow("both") << QVariant("@/en.json") << QVariant("@/nl.json") << 200
                              << QStringList{"/en.json", "/nl.json"};
        // Whitespace around a stored text is allowed: a blank en is skipped, while the padded nl
        // URL is still used.
        QTest::newRow("en blank") << QVariant("   \n") << QVariant(" @/nl.json\n") << 200
                                  << QStringList{"/nl.json"};
        QTest::newRow("en not a URL") << QVariant("http://exa mple/en.json")
                                      << QVariant("@/nl.json") << 200 << QStringList{"/nl.json"};
        // Only web addresses are fetched: a readable document behind a file or resource URL is
        // not taken.
        QTest::newRow("en a file URL")
            << QVariant("file-copy") << QVariant("@/nl.json") << 200 << QStringList{"/nl.json"};
        QTest::newRow("en a resource URL")
            << QVariant("qrc:/qt/qml/Vantaline/Ui/Theme.qml") << QVariant() << 200 << QStringList{};
        // The English document fails with status 500, yet both documents are still requested, in
        // order.
        QTest::newRow("en fails") << QVariant("@/en.json") << QVariant("@/nl.json") << 500
                                  << QStringList{"/en.json", "/nl.json"};
    }
    void startupDownloads() {
        QFETCH(QVariant, en);
        QFETCH(QVariant, nl);
        QFETCH(int, enStatus);
        QFETCH(QStringList, downloaded);
        HttpResponder documents;
        QVERIFY(documents.listen());
        // The Dutch document is the English fixture with its language field changed, served by the
        // same responder.
        const QByteArray english = readFixture("questionnaires/document_en.json");
        QByteArray dutch = english;
        dutch.replace("\"language\": \"en\"", "\"language\": \"nl\"");
        documents.setReply("/en.json", HttpResponder::Reply::json(english, enStatus));
        documents.setReply("/nl.json", HttpResponder::Reply::json(dutch));
        // Replaces the part from `@` through the first `.json` after it with the responder's URL
        // for that path, keeping what surrounds it. In the padded nl row the text is a space,
        // @/nl.json and a line end, so at is 1, end is 10 and the path is text.mid(2, 8),
        // /nl.json; the space and the line end stay for the app to trim.
        const auto store = [&](const char* key, const QVariant& value) {
            if (value.isValid()) {
                QString text = value.toString();
                const qsizetype at = text.indexOf('@');
                if (at >= 0) {
                    const qsizetype end = text.indexOf(".json", at) + 5;
                    text.replace(at, end - at,
                                 documents.url(text.mid(at + 1, end - at - 1)).toString());
                }
                AppSettings::setValue(key, text);
            }
        };
        // A readable English document on disk, titled so that a merge of it would show.
        QTemporaryDir files;
        // The file-copy row stores the file URL of a retitled copy of the English document. If
        // that copy were merged, the English title would read "From a file", which the last check
        // rules out.
        if (en == QVariant("file-copy")) {
            QByteArray onDisk = english;
            onDisk.replace("\"Study questionnaires\"", "\"From a file\"");
            QFile file(files.filePath("en.json"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(onDisk) == onDisk.size());
            file.close();
            en = QUrl::fromLocalFile(file.fileName()).toString();
        }
        store("questionnaireURL.en", en);
        store("questionnaireURL.nl", nl);

        auto finished = startTask(withDone(m_app->startupTask()));
        // Checked before the event loop has run, so the service must have been started in the
        // task's first synchronous stretch.
        QCOMPARE(state(), Kind::connecting); // started before any download
        // Polled with a 20 s limit, because the downloads go over real sockets to the responder.
        QTRY_VERIFY_WITH_TIMEOUT(finished->done, 20000);
        QStringList paths;
        // The responder's requests are compared as a list, which checks that en comes before nl
        // and that a failed en did not stop nl.
        for (const auto& request : documents.requests()) {
            paths.append(request.path);
        }
        QCOMPARE(paths, downloaded);
        if (downloaded.contains("/nl.json")) {
            QVERIFY(m_app->questionnaireCache().languages().contains("nl"));
        }
        QVERIFY(m_app->questionnaireCache().lastFetched().value("en").title !=
                QStringLiteral("From a file"));
    }

    // A finished questionnaire whose export file a kill kept from being written: the next start
    // writes it, stamped with the time of that start, and saves its mark gone. Sets whose file
    // was written are left alone.
    void pendingExportWrittenAtTheStart() {
        // The running app is closed so that the test can seed the store through a container of its
        // own, which goes at the end of the block before the app opens the store again.
        m_app.reset();
        const QUuid pendingId = QUuid::createUuid();
        {
            auto opened = ModelContainer::open();
            QVERIFY2(opened.container, qPrintable(opened.error));
            ModelContext& context = *opened.container->mainContext();
            auto* cleo = new Participant(QUuid::createUuid(), QStringLiteral("Cleo"),
                                         Participant::blue(), std::nullopt);
            cleo->setParticipantCode(QStringLiteral("P-7"));
            auto* pending =
                new Answers(pendingId, {new Answer("MOOD", "Mood?", std::nullopt, std::nullopt,
                                                   std::nullopt, QStringLiteral("Good"))});
            // Only the q1 set is marked pending and the empty q2 set is not, so exactly one file,
            // ending in _q1.json, is expected.
            pending->setExportPending(true);
            cleo->setQuestionnaire1(pending);
            cleo->setQuestionnaire2(new Answers(QUuid::createUuid(), {}));
            context.insert(cleo);
            QVERIFY(context.save().ok());
        }
        // The start time is 1,700,000,123,000 ms, that is 1,700,000,123 s since the epoch, which
        // the file must carry as 2023-11-14T22:15:23Z.
        m_harness->clock.setNowMs(1'700'000'123'000);
        startApp();

        const QDir folder(AppPaths::documents() + QStringLiteral("/KorvixVantaline/P-7"));
        const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().endsWith(QStringLiteral("_q1.json")), qPrintable(files.first()));
        QFile file(folder.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(content.contains("\"completedAt\" : \"2023-11-14T22:15:23Z\""),
                 content.constData());
        QVERIFY(content.contains("\"answer\" : \"Good\""));

        ModelContext* context = m_app->sharedModelContainer().mainContext();
        // No unsaved changes remain: the cleared marks were saved, not only set in memory.
        QVERIFY(!context->hasChanges());
        for (const Answers* set : context->fetchAll<Answers>()) {
            QVERIFY(!set->exportPending());
        }
        // Written once: the next start has nothing left to write.
        m_app.reset();
        startApp();
        QCOMPARE(folder.entryList({QStringLiteral("*.json")}, QDir::Files).size(), 1);
    }

private:
    // The app on the store in the test's folders, its service on the harness.
    void startApp() {
        // Gives the service the harness's manual clock, random source and discovery, plus a new
        // fake path monitor. It is called again later to model a fresh start on the same store.
        auto opened = ModelContainer::open();
        QVERIFY2(opened.container, qPrintable(opened.error));
        ZubKorvixService::Dependencies dependencies;
        dependencies.clock = &m_harness->clock;
        dependencies.random = &m_harness->random;
        dependencies.discovery = &m_harness->discovery;
        dependencies.pathMonitor = new FakePathMonitor;
        m_app =
            std::make_unique<korvix_vantaline_appApp>(std::move(opened.container), dependencies);
    }

    // Awaits the given task and completes with true, turning a void task into one that has a
    // result.
    static QCoro::Task<bool> withDone(QCoro::Task<> task) {
        co_await std::move(task);
        co_return true;
    }

    Kind state() const { return m_app->korvixService().connectionState().kind(); }

    bool connectApp() {
        m_app->korvixService().start();
        return waitUntilConnected();
    }

    // Korvix pushes its status on the stream until the app's service calls itself connected.
    bool waitUntilConnected() {
        // Each poll pushes a status stamped with the manual clock's current time. qWaitFor returns
        // false if the state is not connected within 10 s.
        return QTest::qWaitFor(
            [&] {
                m_harness->peer.sendStatus(statusAt(m_harness->clock.nowMs()));
                return state() == Kind::connected;
            },
            10000);
    }

    std::unique_ptr<ServiceHarness> m_harness;
    std::unique_ptr<korvix_vantaline_appApp> m_app;
};

// QTEST_MAIN rather than the GUI-less form, because these tests create and show QWindow objects.
QTEST_MAIN(TestAppEntry)
#include "tst_appentry.moc"
