/*
 * Tests the platform layer: settings and paths confined to a throwaway test environment,
 * owner-only settings files, private-file writes on a full disk, log redaction and length bounds,
 * cutting outside text for screens and avatars, log categories, termination signals, and the
 * manual, system and fast clocks. Each `_data` slot fills rows that Qt Test feeds to the slot of
 * the same name without the suffix. Tests that need isolation create their own `TestEnvironment`
 * or clock, and that object lives only for the slot. Coroutine tests drive QCoro tasks either by
 * advancing a manual clock by hand or by letting `QTRY_COMPARE` turn the event loop.
 */
#include "FullDisk.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "discovery/DiscoveryLogging.h"
#include "platform/AppPaths.h"
#include "platform/AppSettings.h"
#include "platform/FastClock.h"
#include "platform/TerminationSignals.h"

#include "platform/Log.h"
#include "platform/OutsideText.h"
#include "platform/PrivateFiles.h"
#include "platform/RandomSource.h"
#include "service/ServiceLogging.h"
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <csignal>

#include <QCoroTask>
#include <QtTest>

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    // The key must start absent, so no value from an earlier scope is visible. After `sync`, the
    // key is read straight from the INI file, which shows the value reached disk rather than only
    // a cache.
    void settingsLiveInTheTestScope() {
        TestEnvironment env;
        QVERIFY(!AppSettings::contains("korvixConfig.port"));
        AppSettings::setValue("korvixConfig.port", 18090);
        AppSettings::sync();
        QSettings file(env.settingsFile(), QSettings::IniFormat);
        QCOMPARE(file.value("korvixConfig.port").toInt(), 18090);
    }

    // The file holds the home code's hash: nobody but its owner reads it, whether it is new or
    // was left readable by an earlier version.
    void settingsFileIsTheOwnersAlone_data() {
        QTest::addColumn<bool>("existsReadable");
        QTest::newRow("new file") << false;
        QTest::newRow("readable file left behind") << true;
    }
    void settingsFileIsTheOwnersAlone() {
        QFETCH(bool, existsReadable);
        TestEnvironment env;
        // The ".own" suffix gives a file the test fully controls, separate from the environment's
        // default settings file.
        const QString path = env.settingsFile() + QStringLiteral(".own");
        if (existsReadable) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nkorvixConfig.port=18081\n");
            file.close();
            // This row's permissions let group and others read the file, so the later check proves
            // `useFile` or `sync` removes access that was already granted.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        AppSettings::useFile(path);
        AppSettings::setValue("korvixConfig.port", 18090);
        AppSettings::sync();
        // The mask covers every group and other bit, so the AND below must be empty for the file
        // to count as the owner's alone.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
        // Reading the value back shows the tightened file still works for its owner.
        QCOMPARE(AppSettings::value("korvixConfig.port").toInt(), 18090);
    }

    void settingsDoNotLeakBetweenScopes() {
        {
            // This environment is destroyed at the closing brace, before `fresh` is built, so the
            // check below sees only what survives a scope ending.
            TestEnvironment env;
            AppSettings::setValue("questionnaireURL.en", "http://127.0.0.1/q.json");
        }
        TestEnvironment fresh;
        QVERIFY(!AppSettings::contains("questionnaireURL.en"));
    }

    void pathsFollowTheTestRoot() {
        TestEnvironment env;
        QVERIFY(AppPaths::applicationSupport().startsWith(env.root()));
        QVERIFY(AppPaths::documents().startsWith(env.root()));
        QVERIFY(AppPaths::temporary().startsWith(env.root()));
        // Support files and documents must resolve to different directories, even though both sit
        // under the test root.
        QVERIFY(AppPaths::applicationSupport() != AppPaths::documents());
    }

    void privateFileOnAFullDiskIsAFailure_data() {
        QTest::addColumn<QByteArray>("earlier");
        QTest::newRow("no earlier file") << QByteArray();
        QTest::newRow("earlier file kept") << QByteArray("earlier answers");
    }

    // A write smaller than any buffer must still fail on a full disk, and leave the earlier file
    // (or none) rather than an empty one.
    void privateFileOnAFullDiskIsAFailure() {
        QFETCH(QByteArray, earlier);
        FullDisk disk;
        // Skipping rather than failing keeps the suite usable where no tiny filesystem can be
        // mounted.
        if (!disk.isReady()) {
            QSKIP("no tiny filesystem can be mounted here (needs root and a mount namespace)");
        }
        const QString path = QDir(disk.path()).filePath(QStringLiteral("answers.json"));
        if (!earlier.isEmpty()) {
            // An empty result from `privateFiles::write` means success; a non-empty one means the
            // write failed.
            QVERIFY(privateFiles::write(path, earlier).isEmpty());
        }
        // The disk must be filled only after the earlier file exists, so that the 100-byte write
        // below meets a full disk.
        QVERIFY(disk.fill());
        QVERIFY(!privateFiles::write(path, QByteArray(100, 'a')).isEmpty());
        // `QDir::Hidden` is needed because ".filler" starts with a dot. Sorting by name puts
        // ".filler" before "answers.json" because '.' sorts before 'a'. Any other leftover file,
        // such as a partial or empty copy, would make the comparison fail.
        QStringList expected{QStringLiteral(".filler")};
        if (!earlier.isEmpty()) {
            expected.append(QStringLiteral("answers.json"));
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), earlier);
        }
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    void privateValuesAreHiddenUnlessRevealed() {
        Log::setRevealsPrivateValues(false);
        QCOMPARE(Log::privateValue("Ada"), QStringLiteral("<private>"));
        Log::setRevealsPrivateValues(true);
        QCOMPARE(Log::privateValue("Ada"), QStringLiteral("Ada"));
        // Hiding is restored so later tests start from the redacting state.
        Log::setRevealsPrivateValues(false);
    }

    // Outside text in a log line: kept whole up to the bound, cut beyond it with a mark that says
    // how much was left out, and never between the halves of a surrogate pair.
    void boundedCutsOutsideText_data() {
        const QString smile = QStringLiteral("\U0001F600"); // one character, two UTF-16 units
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("maximum");
        QTest::addColumn<QString>("logged");
        QTest::newRow("empty") << QString() << qsizetype(5) << QString();
        QTest::newRow("at the bound")
            << QStringLiteral("abcde") << qsizetype(5) << QStringLiteral("abcde");
        QTest::newRow("one over") << QStringLiteral("abcdef") << qsizetype(5)
                                  << QStringLiteral("abcde... [1 more characters]");
        // The bound of 5 would fall between units 4 and 5, the two halves of the emoji, so the cut
        // moves back to 4. The count then covers 2 emoji units plus "xyz", giving 5. The mark
        // therefore counts UTF-16 code units.
        QTest::newRow("pair across the cut")
            << (QStringLiteral("abcd") + smile + QStringLiteral("xyz")) << qsizetype(5)
            << QStringLiteral("abcd... [5 more characters]");
        // "abc" plus the emoji is exactly 5 units, so the pair is kept whole and only "xyz" (3
        // units) is reported as left out.
        QTest::newRow("pair before the cut")
            << (QStringLiteral("abc") + smile + QStringLiteral("xyz")) << qsizetype(5)
            << (QStringLiteral("abc") + smile + QStringLiteral("... [3 more characters]"));
        // With the default bound, 8 Mi units go in and exactly `boundedLength` come out; the mark
        // reports the remainder.
        QTest::newRow("default bound")
            << QString(8 * 1024 * 1024, QLatin1Char('x')) << Log::boundedLength
            << (QString(Log::boundedLength, QLatin1Char('x')) +
                QStringLiteral("... [%1 more characters]")
                    .arg(8 * 1024 * 1024 - Log::boundedLength));
    }
    void boundedCutsOutsideText() {
        QFETCH(QString, text);
        QFETCH(qsizetype, maximum);
        QFETCH(QString, logged);
        QCOMPARE(Log::bounded(text, maximum), logged);
    }

    // A revealed private value is outside text like any other.
    void revealedPrivateValuesAreBounded() {
        Log::setRevealsPrivateValues(true);
        // A revealed value goes through the same bound as other text: its prefix is
        // `boundedLength` letters plus "...". The size check allows at most 30 units of mark.
        const QString revealed = Log::privateValue(QString(10'000, QLatin1Char('a')));
        Log::setRevealsPrivateValues(false);
        QVERIFY(revealed.startsWith(QString(Log::boundedLength, QLatin1Char('a')) + "..."));
        QVERIFY(revealed.size() < Log::boundedLength + 30);
    }

    // What a screen lays out of an outside text: whole up to a few hundred characters, cut
    // between characters beyond that (however many code units each takes), and within a bound of
    // code units however long one character is.
    void shownLineIsCut_data() {
        using outsideText::maxShownCharacters;
        using outsideText::maxShownCodeUnits;
        // One visible character made of two code points, four UTF-16 units in all.
        const QString thumb =
            QStringLiteral("\U0001F44D\U0001F3FD"); // two code points, one character
        const QString fox = QStringLiteral("\U0001F98A");
        const QString acute = QStringLiteral("e\u0301"); // e with a combining acute accent
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("a name") << QStringLiteral("Ada Park") << QStringLiteral("Ada Park");
        QTest::newRow("at the bound")
            << QString(maxShownCharacters, u'a') << QString(maxShownCharacters, u'a');
        QTest::newRow("a megabyte of letters")
            << QString(1'000'000, u'a') << QString(maxShownCharacters, u'a');
        QTest::newRow("a megabyte of emoji")
            << fox.repeated(250'000) << fox.repeated(maxShownCharacters);
        // The emoji falls on the last allowed character, so it is kept with its modifier, and only
        // "bc" is dropped.
        QTest::newRow("a skin tone across the bound stays with its emoji")
            << (QString(maxShownCharacters - 1, u'a') + thumb + QStringLiteral("bc"))
            << (QString(maxShownCharacters - 1, u'a') + thumb);
        QTest::newRow("an accent across the bound stays with its letter")
            << (QString(maxShownCharacters - 1, u'a') + acute + QStringLiteral("bc"))
            << (QString(maxShownCharacters - 1, u'a') + acute);
        // Characters of five code units: the code units run out first, at a character's end.
        const QString heavy = QStringLiteral("e\u0301\u0302\u0303\u0304");
        // Each character is 5 code units, so `maxShownCharacters` of them would exceed
        // `maxShownCodeUnits`. The cut falls at the last whole character that fits, which is
        // `maxShownCodeUnits / 5` characters.
        QTest::newRow("heavy characters: cut by code units")
            << heavy.repeated(maxShownCharacters) << heavy.repeated(maxShownCodeUnits / 5);
        // A single character longer than the unit bound is cut inside itself, after exactly
        // `maxShownCodeUnits` units: "a" plus `maxShownCodeUnits - 1` marks.
        QTest::newRow("one character of a million marks")
            << (QStringLiteral("a") + QString(1'000'000, QChar(0x0301)))
            << (QStringLiteral("a") + QString(maxShownCodeUnits - 1, QChar(0x0301)));
    }
    void shownLineIsCut() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(outsideText::shownLine(text), shown);
    }

    // An avatar's emoji: the first character whole, whatever follows it.
    void firstCharacterIsOneWholeCharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one emoji") << QStringLiteral("\U0001F98A") << QStringLiteral("\U0001F98A");
        QTest::newRow("a megabyte of emoji")
            << QStringLiteral("\U0001F98A").repeated(250'000) << QStringLiteral("\U0001F98A");
        // The whole zero-width-joined sequence counts as one character, so only the trailing emoji
        // is dropped.
        QTest::newRow("a joined emoji with a skin tone")
            << QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F680\U0001F98A")
            << QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F680");
        // Flags come in pairs of code points, so the first character is the first pair only.
        QTest::newRow("two flags: the first")
            << QStringLiteral("\U0001F1F3\U0001F1F1\U0001F1E7\U0001F1EA")
            << QStringLiteral("\U0001F1F3\U0001F1F1");
        QTest::newRow("an emoji with its presentation selector")
            << QStringLiteral("\u26A1\uFE0F\u26A1") << QStringLiteral("\u26A1\uFE0F");
        QTest::newRow("a subdivision's flag")
            << QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074"
                              "\U000E007Fx")
            << QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074"
                              "\U000E007F");
        QTest::newRow("a kiss with two skin tones")
            << QStringLiteral("\U0001F468\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D"
                              "\U0001F468\U0001F3FC!")
            << QStringLiteral("\U0001F468\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D"
                              "\U0001F468\U0001F3FC");
        QTest::newRow("a letter with its accent")
            << QStringLiteral("e\u0301mile") << QStringLiteral("e\u0301");
        // The first character is bounded by `outsideText::maxCharacterCodeUnits`, which is
        // separate from the screen-line bounds above.
        QTest::newRow("one character of a million marks")
            << (QStringLiteral("a") + QString(1'000'000, QChar(0x0301)))
            << (QStringLiteral("a") +
                QString(outsideText::maxCharacterCodeUnits - 1, QChar(0x0301)));
        // Cut between code points, never between the halves of a surrogate pair.
        QTest::newRow("one character of a million emoji marks")
            << (QStringLiteral("a") + QStringLiteral("\U0001F3FB").repeated(500'000))
            << (QStringLiteral("a") + QStringLiteral("\U0001F3FB")
                                          .repeated((outsideText::maxCharacterCodeUnits - 1) / 2));
    }
    void firstCharacterIsOneWholeCharacter() {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QCOMPARE(outsideText::firstCharacter(text), first);
    }

    void logCategoriesCarryTheSubsystem() {
        // Category names are compared as byte arrays, because `categoryName()` returns a `const
        // char*` and comparing those directly would compare pointers.
        QCOMPARE(QByteArray(lcService().categoryName()),
                 QByteArray("com.zub.korvix.vantaline.ZubKorvixService"));
        QCOMPARE(QByteArray(lcDiscovery().categoryName()),
                 QByteArray("com.zub.korvix.vantaline.KorvixDiscovery"));
        // Debug lines are off unless asked for; notable events and errors are on.
        for (const QLoggingCategory* category : {&lcService(), &lcDiscovery()}) {
            QVERIFY(!category->isDebugEnabled());
            QVERIFY(category->isInfoEnabled());
            QVERIFY(category->isCriticalEnabled());
        }
    }

    // SIGTERM and SIGINT reach the event loop as a request to quit; the process goes on.
    void terminationSignalsReachTheEventLoop_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void terminationSignalsReachTheEventLoop() {
        QFETCH(int, signalNumber);
        TerminationSignals termination;
        // Unless the handler installed, raising the signal below could end the test process
        // instead of emitting.
        QVERIFY(termination.isWatching());
        QSignalSpy requested(&termination, &TerminationSignals::terminationRequested);
        // `raise` must succeed and the process must keep running. The emission is awaited with
        // `QTRY_COMPARE`, which processes events while it polls, because delivery goes through the
        // event loop.
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE(requested.size(), 1);
        // The emitted signal carries the number of the signal that arrived as its first argument.
        QCOMPARE(requested.first().first().toInt(), signalNumber);
    }

    void manualClockWakesSleepersOnlyPastTheirDeadline() {
        // The sleeper registers through `Clock::shared()`, and `sleeperCount` on this object then
        // reads 1. So the test relies on this clock being the shared one while it lives. Time
        // starts at 1000.
        SharedManualClock clock(1000);
        bool woke = false;
        auto sleeper = [](Clock* c, bool* flag) -> QCoro::Task<> {
            co_await c->sleep(std::chrono::milliseconds(500));
            *flag = true;
        };
        // The task is kept in a variable, and it has run up to its `co_await` by the next line.
        // The sleep deadline is 1000 + 500 = 1500.
        auto task = sleeper(Clock::shared(), &woke);
        QCOMPARE(clock.sleeperCount(), 1);
        // At 1499 the deadline has not been reached. The next 1 ms reaches 1500, and `advance`
        // resumes the sleeper inside the call.
        clock.advance(std::chrono::milliseconds(499));
        QVERIFY(!woke);
        clock.advance(std::chrono::milliseconds(1));
        QVERIFY(woke);
        QCOMPARE(clock.nowMs(), qint64(1500));
        QCOMPARE(clock.sleeperCount(), 0);
    }

    void systemClockSleepsAndTellsTime() {
        SystemClock clock;
        const qint64 before = clock.monotonicMs();
        // `waitFor` runs the event loop until the 5 ms sleep finishes; the monotonic reading must
        // then have moved at least 5 ms.
        QCoro::waitFor(clock.sleep(std::chrono::milliseconds(5)));
        QVERIFY(clock.monotonicMs() - before >= 5);
        QVERIFY(clock.nowMs() > 1'600'000'000'000);
    }

    // Quitting wakes every sleep under way, however long, at the next turn of the event loop
    // (never inside the call), and a sleep begun afterwards ends at the next turn as well.
    void systemClockWakesItsSleepersForQuitting() {
        SystemClock clock;
        int woke = 0;
        auto sleeper = [](Clock* c, int* count) -> QCoro::Task<> {
            co_await c->sleep(std::chrono::hours(1));
            ++*count;
        };
        // Both tasks are discarded. Each is parked in an hour-long sleep that only quitting can
        // end.
        sleeper(&clock, &woke);
        sleeper(&clock, &woke);
        QCOMPARE(clock.sleepsUnderWay(), 2);
        clock.wakeSleepersForQuitting();
        // Nothing wakes inside the `wakeSleepersForQuitting` call itself; the sleepers resume only
        // once `QTRY_COMPARE` lets the loop turn.
        QCOMPARE(woke, 0);
        QTRY_COMPARE(woke, 2);
        QCOMPARE(clock.sleepsUnderWay(), 0);

        // Once quitting has been requested, even a new hour-long sleep ends at the next loop turn
        // rather than after an hour.
        sleeper(&clock, &woke);
        QCOMPARE(woke, 2);
        QTRY_COMPARE(woke, 3);
        QCOMPARE(clock.sleepsUnderWay(), 0);
    }

    void fastClockSpeedIsReadStrictly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("factor"); // 0: refused
        QTest::addColumn<qint64>("anchor");
        // Accepted text is "factor@anchor". The rows show factors 1 to 1000 accepted, while 0,
        // negatives, fractions, spaces, a missing or empty anchor, a second '@' and an anchor too
        // large for `qint64` are all refused.
        QTest::newRow("plain") << "4@1765000000000" << 4 << qint64(1'765'000'000'000);
        QTest::newRow("normal speed") << "1@0" << 1 << qint64(0);
        QTest::newRow("fastest") << "1000@5" << 1000 << qint64(5);
        QTest::newRow("too fast") << "1001@5" << 0 << qint64(0);
        QTest::newRow("stopped") << "0@5" << 0 << qint64(0);
        QTest::newRow("negative") << "-4@5" << 0 << qint64(0);
        QTest::newRow("fraction") << "2.5@5" << 0 << qint64(0);
        QTest::newRow("no anchor") << "4" << 0 << qint64(0);
        QTest::newRow("empty anchor") << "4@" << 0 << qint64(0);
        QTest::newRow("two anchors") << "4@5@6" << 0 << qint64(0);
        QTest::newRow("spaces") << " 4@5" << 0 << qint64(0);
        QTest::newRow("anchor overflows") << "4@99999999999999999999" << 0 << qint64(0);
        QTest::newRow("empty") << "" << 0 << qint64(0);
    }

    void fastClockSpeedIsReadStrictly() {
        QFETCH(QString, text);
        QFETCH(int, factor);
        QFETCH(qint64, anchor);
        const std::optional<FastClock::Speed> speed = FastClock::parseSpeed(text);
        if (factor == 0) {
            QVERIFY(!speed);
        } else {
            // The optional is compared with a `Speed` value, so both the factor and the anchor
            // must match.
            QCOMPARE(speed, (FastClock::Speed{factor, anchor}));
        }
    }

    // Both kinds of time run `factor` times faster, wall time from the anchor, so that two
    // processes with the same anchor agree; a sleep takes 1/factor of its time on the base clock
    // and never ends before its deadline on the fast one.
    void fastClockRunsFasterFromItsAnchor() {
        // Wall time starts at 1,000,000. After the advance, the base's monotonic time is 100 and
        // its wall time is 1,000,100.
        ManualClock base(1'000'000);
        base.advance(std::chrono::milliseconds(100)); // monotonic time of the base: 100
        FastClock fast({4, 1'000'000}, base);
        // Fast wall time is anchor + (base wall − anchor) × factor = 1,000,000 + 100 × 4 =
        // 1,000,400. Fast monotonic time is 100 × 4 = 400.
        QCOMPARE(fast.nowMs(), qint64(1'000'400));
        QCOMPARE(fast.monotonicMs(), qint64(400));
        // A second clock with the same anchor and base gives the same wall time, which is how
        // separate processes stay in step.
        FastClock other({4, 1'000'000}, base);
        QCOMPARE(other.nowMs(), fast.nowMs());

        const qint64 before = fast.monotonicMs();
        bool woke = false;
        auto sleeper = [](Clock* c, bool* flag) -> QCoro::Task<> {
            // On the base clock, 120,001 fast ms is 30,000.25 ms, rounded up to 30,001. Rounding
            // up is what keeps the fast sleep from ending before its deadline.
            co_await c->sleep(std::chrono::milliseconds(120'001));
            *flag = true;
        };
        auto task = sleeper(&fast, &woke);
        QCOMPARE(base.sleeperCount(), 1);
        // After 30,000 base ms the fast clock has moved 120,000 ms, one short of the deadline. The
        // next millisecond brings it to 120,004.
        base.advance(std::chrono::milliseconds(30'000));
        QVERIFY(!woke);
        base.advance(std::chrono::milliseconds(1));
        QVERIFY(woke);
        QVERIFY(fast.monotonicMs() - before >= 120'001);
        // Base wall time is now 1,000,000 + 100 + 30,001, so fast wall time is 1,000,000 + 30,101
        // × 4.
        QCOMPARE(fast.nowMs(), qint64(1'000'000 + 30'101 * 4));

        // Nothing to wait for: no sleep on the base clock at all.
        bool instant = false;
        auto none = [](Clock* c, bool* flag) -> QCoro::Task<> {
            co_await c->sleep(std::chrono::milliseconds(0));
            *flag = true;
        };
        // A zero-length sleep completes within the call and puts no sleeper on the base clock.
        auto noneTask = none(&fast, &instant);
        QVERIFY(instant);
        QCOMPARE(base.sleeperCount(), 0);
    }

    void randomSourceStaysInRange() {
        SystemRandomSource random;
        for (int i = 0; i < 100; ++i) {
            // Every draw must lie in the closed range from 0.5 to 1.5.
            const double v = random.uniform(0.5, 1.5);
            QVERIFY(v >= 0.5 && v <= 1.5);
        }
        QCOMPARE(random.uniform(2.0, 2.0), 2.0);
        // With bounds equal, the call returns that value. With bounds reversed, as here with (3.0,
        // 1.0), it returns the first argument.
        QCOMPARE(random.uniform(3.0, 1.0), 3.0);
    }
};

// The GUI-less main provides the event loop that `QTRY_COMPARE` and the QCoro sleeps rely on. The
// moc include is needed because the `Q_OBJECT` class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
