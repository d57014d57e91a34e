// The shared flag behind the settings card and the rule that turns a drag from the left edge into
// an opening of the card.
#include "settings/LeftEdgeSwipe.h"
#include "settings/SettingsPresenter.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

class TestSettingsEntry : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SettingsPresenter::shared()->setPresented(false); }

    void presenterIsOneInstanceThatStartsClosed() {
        SettingsPresenter* presenter = SettingsPresenter::shared();
        QCOMPARE(SettingsPresenter::shared(), presenter);
        QCOMPARE(SettingsPresenter::create(nullptr, nullptr), presenter);
        QVERIFY(!presenter->isPresented());
    }

    // Writing the value it already holds notifies nobody; presenting twice is one change.
    void presenterNotifiesOnlyOnChange() {
        SettingsPresenter* presenter = SettingsPresenter::shared();
        QSignalSpy changes(presenter, &SettingsPresenter::isPresentedChanged);
        presenter->dismiss();
        QCOMPARE(changes.count(), 0);
        presenter->present();
        presenter->present();
        QCOMPARE(changes.count(), 1);
        QVERIFY(presenter->isPresented());
        presenter->dismiss();
        presenter->setPresented(false);
        QCOMPARE(changes.count(), 2);
        QVERIFY(!presenter->isPresented());
    }

    void swipe_data() {
        QTest::addColumn<double>("startX");
        QTest::addColumn<double>("translationX");
        QTest::addColumn<double>("predictedEndX");
        QTest::addColumn<bool>("opens");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("from x 24, 60 right, predicted 140 right") << 24.0 << 60.0 << 164.0 << true;
        QTest::newRow("from x 25") << 25.0 << 60.0 << 165.0 << false;
        QTest::newRow("from the very edge, far and fast") << 0.0 << 300.0 << 900.0 << true;
        QTest::newRow("59 right, however fast") << 5.0 << 59.0 << 2000.0 << false;
        QTest::newRow("100 right, predicted 139 right") << 5.0 << 100.0 << 144.0 << false;
        QTest::newRow("to the left") << 10.0 << -80.0 << -300.0 << false;
        QTest::newRow("straight down") << 10.0 << 0.0 << 10.0 << false;
        QTest::newRow("start not a number") << nan << 100.0 << 300.0 << false;
        QTest::newRow("translation not a number") << 5.0 << nan << 300.0 << false;
        QTest::newRow("predicted end not a number") << 5.0 << 100.0 << nan << false;
    }

    void swipe() {
        QFETCH(double, startX);
        QFETCH(double, translationX);
        QFETCH(double, predictedEndX);
        QFETCH(bool, opens);
        QCOMPARE(leftEdgeSwipe::opensSettings(startX, translationX, predictedEndX), opens);
    }

    // A drag released without speed comes to rest where it was let go; speed carries it on by
    // about half a second's travel; the QML rule combines both.
    void predictedEnd() {
        QCOMPARE(leftEdgeSwipe::predictedEndX(80, 0), 80.0);
        QVERIFY(qAbs(leftEdgeSwipe::predictedEndX(80, 200) - 179.8) < 1e-9);
        const LeftEdgeSwipeRule rule;
        QVERIFY(!rule.opensSettings(10, 70, 80, 0));
        QVERIFY(rule.opensSettings(10, 70, 80, 200));
        QVERIFY(!rule.opensSettings(10, 70, 80, std::numeric_limits<double>::quiet_NaN()));
    }
};

QTEST_GUILESS_MAIN(TestSettingsEntry)
#include "tst_settingsentry.moc"
