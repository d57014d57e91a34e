// The queue board's plain rules: the drop lane, lane order, queue positions, the lane buttons'
// faces, the cooldown countdown and what a participant card shows.
#include "platform/OutsideText.h"
#include "queue/ParticipantCardController.h"
#include "queue/QueueRules.h"
#include "store/DecodedPictures.h"
#include "store/Participant.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using OptionalPhase = std::optional<Phase>;
using OptionalText = std::optional<QString>;
using OptionalPosition = std::optional<qint64>;

namespace {

// A detached participant in a phase, at a position.
std::unique_ptr<Participant> participant(const QString& name, Phase phase,
                                         OptionalPosition position) {
    // Each call gets a fresh random id, so two participants built with the same name are still
    // distinct records. The caller's unique_ptr owns the result and must outlive every raw pointer
    // put in a list below.
    auto p =
        std::make_unique<Participant>(QUuid::createUuid(), name, Participant::blue(), std::nullopt);
    // Phase is set before position, and neither is attached to a store. The queue rules read these
    // two values straight from the object.
    p->setPhase(phase);
    p->setQueuePosition(position);
    return p;
}

} // namespace

// Each data-driven case pairs a `_data` slot that adds typed columns and named rows with a slot
// that fetches them. QtTest runs the fetching slot once per row.
class TestQueueRules : public QObject {
    Q_OBJECT

private slots:
    // The rows split a board 500 high into five equal bands of 100. For example, 99.9 is still the
    // first band, 100 starts the second, 250 is the third and 399 is the fourth. The bottom edge
    // at 500 counts as the last band, so the range is closed at both ends.
    void dropPhase_data() {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("height");
        QTest::addColumn<OptionalPhase>("phase");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("top edge") << 0.0 << 500.0 << OptionalPhase(Phase::onboarding);
        QTest::newRow("just above the second band")
            << 99.9 << 500.0 << OptionalPhase(Phase::onboarding);
        QTest::newRow("second band") << 100.0 << 500.0 << OptionalPhase(Phase::anticipation);
        QTest::newRow("middle") << 250.0 << 500.0 << OptionalPhase(Phase::presentation);
        QTest::newRow("fourth band") << 399.0 << 500.0 << OptionalPhase(Phase::cooldown);
        QTest::newRow("bottom edge") << 500.0 << 500.0 << OptionalPhase(Phase::offboarding);
        // Only one unit past the height already falls outside every band, so no phase is chosen.
        QTest::newRow("one below") << 501.0 << 500.0 << OptionalPhase();
        QTest::newRow("above the board") << -0.5 << 500.0 << OptionalPhase();
        // A zero, negative or NaN height, or a NaN y, gives no phase instead of dividing into
        // nonsense bands.
        QTest::newRow("no height") << 0.0 << 0.0 << OptionalPhase();
        QTest::newRow("negative height") << 0.0 << -10.0 << OptionalPhase();
        QTest::newRow("y not a number") << nan << 500.0 << OptionalPhase();
        QTest::newRow("height not a number") << 10.0 << nan << OptionalPhase();
        // With an infinite height, any finite y sits at the very top, so 10 lands in the first
        // band.
        QTest::newRow("infinite height")
            << 10.0 << std::numeric_limits<double>::infinity() << OptionalPhase(Phase::onboarding);
    }
    // The expected values are optionals, so QCOMPARE checks both that a phase was found and which
    // one.
    void dropPhase() {
        QFETCH(double, y);
        QFETCH(double, height);
        QFETCH(OptionalPhase, phase);
        QCOMPARE(queueRules::dropPhase(y, height), phase);
    }

    // Positions first (none last), ties by name ignoring case; other phases stay out.
    void laneOrder() {
        auto c = participant(QStringLiteral("Carol"), Phase::cooldown, 3);
        auto a = participant(QStringLiteral("Alan"), Phase::cooldown, 1);
        auto none = participant(QStringLiteral("Aaron"), Phase::cooldown, std::nullopt);
        auto lowerA = participant(QStringLiteral("anna"), Phase::cooldown, 5);
        auto upperB = participant(QStringLiteral("Bob"), Phase::cooldown, 5);
        auto elsewhere = participant(QStringLiteral("Zed"), Phase::onboarding, 0);
        auto unknownPhase = participant(QStringLiteral("Uma"), Phase::onboarding, 1);
        // The stored phase text names no phase, so participantsIn has to fall back to a phase for
        // it.
        unknownPhase->setCurrentPhase(QStringLiteral("not a phase"));
        // The input is shuffled on purpose, so the expected order can only come from the sort and
        // not from the insertion order.
        const QList<Participant*> all{c.get(),         none.get(), upperB.get(),      lowerA.get(),
                                      elsewhere.get(), a.get(),    unknownPhase.get()};
        // Worked order: Alan at 1, then Carol at 3, then the tie at 5. The tie is broken without
        // case, so "anna" comes before "Bob", where a case-sensitive compare would put 'B' before
        // 'a'. Aaron has no position and comes last even though his name sorts first.
        QCOMPARE(queueRules::participantsIn(Phase::cooldown, all),
                 (QList<Participant*>{a.get(), c.get(), lowerA.get(), upperB.get(), none.get()}));
        // A stored phase that names none is onboarding.
        QCOMPARE(queueRules::participantsIn(Phase::onboarding, all),
                 (QList<Participant*>{elsewhere.get(), unknownPhase.get()}));
        // Nobody was put in presentation, so the lane comes back empty and not null or
        // default-filled.
        QVERIFY(queueRules::participantsIn(Phase::presentation, all).isEmpty());
    }

    // Expected rule from the rows: one more than the highest position among the other members of
    // the lane, or 1 when none has a position. For example, 2 and 7 give 8, and 4, 4 and none give
    // 5, because duplicates and gaps are kept as they are.
    void nextQueuePosition_data() {
        QTest::addColumn<QList<OptionalPosition>>("others");
        QTest::addColumn<OptionalPosition>("own");
        QTest::addColumn<qint64>("next");
        QTest::newRow("empty lane") << QList<OptionalPosition>{} << OptionalPosition(9) << 1LL;
        // The moving participant's own position of 1 is below the others and has no effect on the
        // result.
        QTest::newRow("others at 2 and 7")
            << QList<OptionalPosition>{2, 7} << OptionalPosition(1) << 8LL;
        // If its own 5 counted, the answer would be 6 and not 3.
        QTest::newRow("own position never counts")
            << QList<OptionalPosition>{1, 2} << OptionalPosition(5) << 3LL;
        QTest::newRow("others without positions")
            << QList<OptionalPosition>{std::nullopt, std::nullopt} << OptionalPosition() << 1LL;
        QTest::newRow("gaps and equal positions stay")
            << QList<OptionalPosition>{4, 4, std::nullopt} << OptionalPosition() << 5LL;
    }
    void nextQueuePosition() {
        QFETCH(QList<OptionalPosition>, others);
        QFETCH(OptionalPosition, own);
        QFETCH(qint64, next);
        // The vector owns the others, and `all` holds only borrowed pointers, so it must not
        // outlive `lane`.
        std::vector<std::unique_ptr<Participant>> lane;
        QList<Participant*> all;
        for (const OptionalPosition& position : others) {
            lane.push_back(participant(QStringLiteral("Other"), Phase::anticipation, position));
            all.append(lane.back().get());
        }
        // Others in another lane never count.
        auto elsewhere = participant(QStringLiteral("Far"), Phase::cooldown, 40);
        // The moving participant is already in the target lane with its own position, which the
        // rule must skip.
        auto moving = participant(QStringLiteral("Moving"), Phase::anticipation, own);
        all << elsewhere.get() << moving.get();
        QCOMPARE(queueRules::nextQueuePosition(Phase::anticipation, moving.get(), all), next);
    }

    // Both buttons share the same symbol in every row, and only the text differs. Presenting wins
    // over presented, so a run in progress always shows the timer.
    void buttonContents_data() {
        QTest::addColumn<bool>("isPresenting");
        QTest::addColumn<bool>("isPresented");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("presentingText");
        QTest::addColumn<QString>("restingText");
        QTest::newRow("idle") << false << false << "play.fill"
                              << "Start presenting"
                              << "Start resting";
        QTest::newRow("busy") << true << false << "timer"
                              << "Presenting..."
                              << "Starting...";
        QTest::newRow("busy wins over done") << true << true << "timer"
                                             << "Presenting..."
                                             << "Starting...";
        // Once presented, the resting button reads "Resting...", not "Start resting".
        QTest::newRow("done") << false << true << "checkmark"
                              << "Presented"
                              << "Resting...";
    }
    // ButtonContent is compared as a whole value, symbol and text together, so it needs an
    // equality operator.
    void buttonContents() {
        QFETCH(bool, isPresenting);
        QFETCH(bool, isPresented);
        QFETCH(QString, symbol);
        QFETCH(QString, presentingText);
        QFETCH(QString, restingText);
        QCOMPARE(queueRules::presentingButtonContent(isPresenting, isPresented),
                 (queueRules::ButtonContent{symbol, presentingText}));
        QCOMPARE(queueRules::restingButtonContent(isPresenting, isPresented),
                 (queueRules::ButtonContent{symbol, restingText}));
    }

    // The format is minutes:seconds with the seconds padded to two digits and the minutes
    // unpadded. For example, 65 is 1:05 and 754 is 12*60+34, giving 12:34.
    void countdownText_data() {
        QTest::addColumn<OptionalPosition>("seconds");
        QTest::addColumn<QString>("text");
        // No timer value is a distinct text, not 0:00.
        QTest::newRow("not started") << OptionalPosition() << "(timer not started)";
        QTest::newRow("full") << OptionalPosition(120) << "(2:00 remaining)";
        QTest::newRow("65 s") << OptionalPosition(65) << "(1:05 remaining)";
        QTest::newRow("9 s") << OptionalPosition(9) << "(0:09 remaining)";
        QTest::newRow("run out") << OptionalPosition(0) << "(0:00 remaining)";
        // A negative remainder is clamped to zero, so an overdue timer never shows a minus sign.
        QTest::newRow("never below zero") << OptionalPosition(-3) << "(0:00 remaining)";
        QTest::newRow("over ten minutes") << OptionalPosition(754) << "(12:34 remaining)";
    }
    void countdownText() {
        QFETCH(OptionalPosition, seconds);
        QFETCH(QString, text);
        QCOMPARE(queueRules::cooldownCountdownText(seconds), text);
    }

    // The titles follow phase::allCases order. The presentation phase is titled "Active phase",
    // matching the word Korvix uses for that stage.
    void laneTitles() {
        QStringList titles;
        for (const Phase phase : phase::allCases) {
            titles.append(queueRules::laneTitle(phase));
        }
        QCOMPARE(titles, (QStringList{"Onboarding phase", "Anticipation phase", "Active phase",
                                      "Cooldown phase", "Offboarding phase"}));
    }

    // The raw status is trimmed of surrounding whitespace and then matched exactly. Any other
    // case, an unknown word, a blank string or no value all give no label and no color.
    void cardBadge_data() {
        QTest::addColumn<OptionalText>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colorName");
        // Both "incomplete" and "failed" share red, so the color alone does not tell them apart;
        // the label does.
        QTest::newRow("incomplete") << OptionalText("incomplete") << "Incomplete"
                                    << "red";
        QTest::newRow("complete_unassigned") << OptionalText("complete_unassigned") << "No device"
                                             << "gray";
        QTest::newRow("ready_to_send") << OptionalText("ready_to_send") << "Ready"
                                       << "blue";
        QTest::newRow("sending") << OptionalText("sending") << "Sending"
                                 << "blue";
        QTest::newRow("verified") << OptionalText("verified") << "Verified"
                                  << "green";
        QTest::newRow("stale") << OptionalText("stale") << "Stale"
                               << "orange";
        QTest::newRow("failed") << OptionalText("failed") << "Failed"
                                << "red";
        QTest::newRow("spaces and line breaks around") << OptionalText(" verified\n") << "Verified"
                                                       << "green";
        QTest::newRow("other case") << OptionalText("Verified") << ""
                                    << "";
        QTest::newRow("unknown word") << OptionalText("pending") << ""
                                      << "";
        QTest::newRow("blank") << OptionalText("  ") << ""
                               << "";
        QTest::newRow("none") << OptionalText() << ""
                              << "";
    }
    // The badge exists exactly when there is a label. The accessible name adds a fixed prefix, or
    // is empty with no badge.
    void cardBadge() {
        QFETCH(OptionalText, raw);
        QFETCH(QString, label);
        QFETCH(QString, colorName);
        // This is a detached record, so the card reads it without any store or connection.
        auto p = participant(QStringLiteral("Ada"), Phase::onboarding, std::nullopt);
        p->setStudyInfoReadinessProvisioningStatusRaw(raw);
        ParticipantCardController card;
        card.setParticipant(p.get());
        QCOMPARE(card.badgeLabel(), label);
        QCOMPARE(card.badgeColorName(), colorName);
        QCOMPARE(card.hasBadge(), !label.isEmpty());
        QCOMPARE(card.badgeAccessibleName(),
                 label.isEmpty() ? QString() : QStringLiteral("Study info status: ") + label);
    }

    // An empty name shows as "?". A missing or blank code shows as "unknown id". Markup is kept as
    // literal characters. The delete button's accessible name is always built from the shown name,
    // not the stored one.
    void cardTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<OptionalText>("code");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("codeText");
        QTest::addColumn<QString>("deleteName");
        QTest::newRow("name and code") << "Ada" << OptionalText("P-017") << "Ada"
                                       << "P-017"
                                       << "Delete Ada";
        QTest::newRow("empty name") << "" << OptionalText("P-1") << "?"
                                    << "P-1"
                                    << "Delete ?";
        QTest::newRow("no code") << "Bo" << OptionalText() << "Bo"
                                 << "unknown id"
                                 << "Delete Bo";
        QTest::newRow("blank code") << "Bo" << OptionalText(" ") << "Bo"
                                    << "unknown id"
                                    << "Delete Bo";
        QTest::newRow("markup stays text") << "<b>Eve</b>" << OptionalText() << "<b>Eve</b>"
                                           << "unknown id"
                                           << "Delete <b>Eve</b>";
        // A host's megabyte reaches the card as much as a card can show.
        const QString shownName = QStringLiteral("Ada Park ")
                                      .repeated(outsideText::maxShownCharacters)
                                      .left(outsideText::maxShownCharacters);
        // The name is 9 characters × 120,000, about 1.08 million, and the code is a million
        // characters. Both are cut to outsideText::maxShownCharacters, and the delete label uses
        // the cut name as well.
        QTest::newRow("a megabyte of name and of code")
            << QStringLiteral("Ada Park ").repeated(120'000)
            << OptionalText(QStringLiteral("P").repeated(1'000'000)) << shownName
            << QStringLiteral("P").repeated(outsideText::maxShownCharacters)
            << QStringLiteral("Delete ") + shownName;
    }
    // Only what the card shows is checked here. The stored name and code stay untouched on the
    // record.
    void cardTexts() {
        QFETCH(QString, name);
        QFETCH(OptionalText, code);
        QFETCH(QString, displayName);
        QFETCH(QString, codeText);
        QFETCH(QString, deleteName);
        auto p = participant(name, Phase::onboarding, std::nullopt);
        p->setParticipantCode(code);
        ParticipantCardController card;
        card.setParticipant(p.get());
        QCOMPARE(card.displayName(), displayName);
        QCOMPARE(card.codeText(), codeText);
        QCOMPARE(card.deleteAccessibleName(), deleteName);
    }

    // The avatar gets one emoji, whole, whatever the record holds; the record keeps it all.
    void cardEmojiIsItsFirstCharacter_data() {
        // The expected value is the first user-perceived character, which may be several code
        // points. No emoji at all gives an empty string.
        QTest::addColumn<OptionalText>("emoji");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << OptionalText() << QString();
        QTest::newRow("one") << OptionalText(QStringLiteral("\U0001F98A"))
                             << QStringLiteral("\U0001F98A");
        // There are 250,000 two-unit characters, so about a megabyte of UTF-16 reduces to one
        // character.
        QTest::newRow("a megabyte of them")
            << OptionalText(QStringLiteral("\U0001F98A").repeated(250'000))
            << QStringLiteral("\U0001F98A");
        // Woman, skin tone, joiner and rocket form one character and stay together; the trailing
        // character is dropped.
        QTest::newRow("an astronaut with a skin tone, then more")
            << OptionalText(QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F680\U0001F98A"))
            << QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F680");
        // Four regional indicators pair into two flags. Only the first pair is shown, never a lone
        // half of a flag.
        QTest::newRow("two flags")
            << OptionalText(QStringLiteral("\U0001F1F3\U0001F1F1\U0001F1E7\U0001F1EA"))
            << QStringLiteral("\U0001F1F3\U0001F1F1");
    }
    // The final check proves the cut is made only for display and never written back to the
    // record.
    void cardEmojiIsItsFirstCharacter() {
        QFETCH(OptionalText, emoji);
        QFETCH(QString, shown);
        auto p = participant(QStringLiteral("Ada"), Phase::onboarding, std::nullopt);
        p->setEmoji(emoji);
        ParticipantCardController card;
        card.setParticipant(p.get());
        QCOMPARE(card.emoji(), shown);
        QCOMPARE(p->emoji(), emoji);
    }

    // The card follows its record: a new name or status is announced, a new picture decoded.
    void cardFollowsItsParticipant() {
        // The spies are created after setParticipant, so the counts cover only the edits below.
        auto p = participant(QStringLiteral("Ada"), Phase::onboarding, std::nullopt);
        ParticipantCardController card;
        card.setParticipant(p.get());
        QSignalSpy changed(&card, &ParticipantCardController::changed);
        QSignalSpy pictureChanged(&card, &ParticipantCardController::pictureChanged);
        QVERIFY(!card.picture().isValid());
        p->setName(QStringLiteral("Ada L."));
        QCOMPARE(card.displayName(), QStringLiteral("Ada L."));
        p->setStudyInfoReadinessProvisioningStatusRaw(QStringLiteral("stale"));
        QCOMPARE(card.badgeLabel(), QStringLiteral("Stale"));
        // Each record edit gives one change signal: the name and the status make 2.
        QCOMPARE(changed.count(), 2);
        // This picture is small enough to be decoded right away. It is available at once, with
        // exactly one pictureChanged.
        QImage photo(8, 8, QImage::Format_RGB32);
        photo.fill(Qt::red);
        p->setPicture(photo);
        QCOMPARE(pictureChanged.count(), 1);
        QVERIFY(!card.picture().value<QImage>().isNull());
        // Destroying the record while the card still points at it makes the card fall back to "?",
        // the same as an empty name.
        p.reset(); // a card outliving its record shows nothing of it
        QCOMPARE(card.displayName(), QStringLiteral("?"));
    }

    // A picture too large to decode at once shows when its decoding has ended, at a view's size.
    void cardShowsALargePictureWhenItArrives() {
        // At 2300 pixels a side, the picture is decoded later rather than at once. Right after
        // setPicture the card's picture is still invalid.
        auto p = participant(QStringLiteral("Ada"), Phase::onboarding, std::nullopt);
        ParticipantCardController card;
        card.setParticipant(p.get());
        QSignalSpy pictureChanged(&card, &ParticipantCardController::pictureChanged);
        QImage photo(2300, 2300, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        p->setPicture(photo);
        QVERIFY(!card.picture().isValid());
        // QTRY_COMPARE spins the event loop until the finished decoding is delivered to the card.
        QTRY_COMPARE(pictureChanged.count(), 1);
        // The decoded image is scaled to the view's square side, not kept at 2300.
        QCOMPARE(card.picture().value<QImage>().size(),
                 QSize(decodedPictures::viewPictureSide, decodedPictures::viewPictureSide));
    }
};

// This creates a core application without a GUI, which runs the event loop that the QTRY waits and
// the signal spies rely on.
QTEST_GUILESS_MAIN(TestQueueRules)
#include "tst_queuerules.moc"
