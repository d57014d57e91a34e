// The signature: the drawing as a value (bounds, byte form, image) and the pad that records it
// from the mouse and from touch, with its signing flag released 0.15 s after the last touch on
// the app's clock.
#include "ManualClock.h"
#include "consent/SignatureDrawing.h"
#include "consent/SignaturePad.h"

#include <QPointingDevice>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

class TestSignature : public QObject {
    Q_OBJECT

    std::unique_ptr<SharedManualClock> m_clock;
    // The window is made in init and destroyed first in cleanup, and the pad lives under its
    // content item, so m_pad is only valid between the two.
    std::unique_ptr<QQuickWindow> m_window;
    SignaturePad* m_pad = nullptr;

    // Presses at `from`, moves in `steps` equal increments and releases at `to`, so one call makes
    // one stroke; from (60,60) to (100,100) with 4 steps it moves through (70,70), (80,80),
    // (90,90) and (100,100).
    void drag(QPoint from, QPoint to, int steps = 4) {
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(m_window.get(), from + (to - from) * i / steps);
        }
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, to);
    }

private slots:
    void init() {
        m_clock = std::make_unique<SharedManualClock>();
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(400, 300);
        m_pad = new SignaturePad(m_window->contentItem());
        // The pad sits at (50,50) in the window, so every window point the tests send is stored 50
        // less on each axis: a press at (60,70) is recorded as (10,20).
        m_pad->setPosition(QPointF(50, 50));
        m_pad->setSize(QSizeF(300, 200));
        m_window->show();
        // Input is sent only once the window is exposed, so the first test's events have a shown
        // item to reach.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() {
        // The pad goes with the window here, before the clock is touched.
        m_window.reset();
        // A release still waiting ends (with its pad gone) before its clock does.
        m_clock->advance(1s);
        m_clock.reset();
    }

    void bounds_data() {
        QTest::addColumn<QList<SignatureDrawing::Stroke>>("strokes");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("nothing") << QList<SignatureDrawing::Stroke>{} << QRectF();
        QTest::newRow("an empty stroke") << QList<SignatureDrawing::Stroke>{{}} << QRectF();
        // The pen is 3 units wide, so a dot at (10,20) grows by 1.5 on each side: x 8.5 to 11.5, y
        // 18.5 to 21.5.
        QTest::newRow("a dot has the pen's width")
            << QList<SignatureDrawing::Stroke>{{QPointF(10, 20)}} << QRectF(8.5, 18.5, 3, 3);
        // Over both strokes the points span x from -4 to 30 and y from 5 to 40; adding the 1.5
        // half-width gives (-5.5,3.5) to (31.5,41.5).
        QTest::newRow("two strokes")
            << QList<SignatureDrawing::Stroke>{{QPointF(10, 20), QPointF(30, 5)}, {QPointF(-4, 40)}}
            << QRectF(QPointF(-5.5, 3.5), QPointF(31.5, 41.5));
    }
    void bounds() {
        QFETCH(QList<SignatureDrawing::Stroke>, strokes);
        QFETCH(QRectF, bounds);
        const SignatureDrawing drawing(strokes);
        QCOMPARE(drawing.bounds(), bounds);
        // A drawing counts as empty exactly when its bounds are null, which holds for no strokes
        // and for one stroke with no points alike.
        QCOMPARE(drawing.isEmpty(), bounds.isNull());
    }

    void byteFormRoundTripsAndRefusesDamage() {
        const SignatureDrawing drawing({{QPointF(1.25, 2.5), QPointF(3, 4)}, {QPointF(-7, 0.125)}});
        const QByteArray bytes = drawing.dataRepresentation();
        const auto back = SignatureDrawing::fromDataRepresentation(bytes);
        QVERIFY(back.has_value());
        QCOMPARE(back->strokes(), drawing.strokes());
        QVERIFY(*back == drawing);
        QVERIFY(!(SignatureDrawing() == drawing));
        // Two empty drawings give equal bytes, so the byte form carries nothing that varies
        // between calls.
        QCOMPARE(SignatureDrawing().dataRepresentation(), SignatureDrawing().dataRepresentation());
        // Dropping the last three bytes, adding one, or passing unrelated text must each give no
        // value rather than a partial drawing.
        QVERIFY(!SignatureDrawing::fromDataRepresentation(bytes.left(bytes.size() - 3)));
        QVERIFY(!SignatureDrawing::fromDataRepresentation(bytes + "x"));
        QVERIFY(!SignatureDrawing::fromDataRepresentation("not a signature"));
        QByteArray hugeCount = SignatureDrawing({{QPointF(1, 1)}}).dataRepresentation();
        hugeCount[10] = char(0x7f); // the stroke's point count
        // A point count that the bytes cannot back must make the parse fail.
        QVERIFY(!SignatureDrawing::fromDataRepresentation(hugeCount));
    }

    void imageShowsTheInkAtScale() {
        const SignatureDrawing drawing({{QPointF(10, 10), QPointF(50, 10)}});
        // The stroke's bounds are (8.5,8.5) to (51.5,11.5); a 16-unit margin makes the area
        // (-7.5,-7.5) to (67.5,27.5), 75 by 35, so at scale 2 the image is 150 by 70.
        const QRectF area = drawing.bounds().adjusted(-16, -16, 16, 16);
        const QImage image = drawing.image(area, 2);
        QCOMPARE(image.size(), (area.size() * 2).toSize());
        // The corner is 16 units from the ink, so it must stay fully transparent.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The stroke's midpoint (30,10) maps to ((30+7.5)*2, (10+7.5)*2) = (75,35) in the image.
        const QPoint middle = ((QPointF(30, 10) - area.topLeft()) * 2).toPoint();
        QVERIFY(qAlpha(image.pixel(middle)) > 200);
        // An empty drawing in a null area gives a null image rather than a blank one.
        QVERIFY(SignatureDrawing().image(QRectF(), 2).isNull());
    }

    // A drag draws one stroke in the pad's coordinates; the flag is up while drawing and
    // comes down 0.15 s after the release, not before.
    void mouseDragDrawsAndReleasesAfterTheDelay() {
        QSignalSpy edits(m_pad, &SignaturePad::drawingEdited);
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, QPoint(60, 70));
        QVERIFY(m_pad->isSigning());
        QTest::mouseMove(m_window.get(), QPoint(120, 90));
        QTest::mouseMove(m_window.get(), QPoint(200, 150));
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, QPoint(200, 150));
        // The press, moves and release together must report the edit at least three times.
        QVERIFY(edits.count() >= 3);
        const SignatureDrawing drawing = m_pad->drawing();
        QCOMPARE(drawing.strokeCount(), 1);
        QCOMPARE(drawing.strokes().first().first(), QPointF(10, 20));
        QCOMPARE(drawing.strokes().first().last(), QPointF(150, 100));

        // Right after the release the flag is still up; it drops exactly when 150 ms have passed,
        // not at 149.
        QVERIFY(m_pad->isSigning());
        m_clock->advance(149ms);
        QVERIFY(m_pad->isSigning());
        m_clock->advance(1ms);
        QVERIFY(!m_pad->isSigning());
    }

    void touchDraws() {
        std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
        QTest::touchEvent(m_window.get(), screen.get()).press(0, QPoint(100, 100));
        QVERIFY(m_pad->isSigning());
        QTest::touchEvent(m_window.get(), screen.get()).move(0, QPoint(140, 120));
        QTest::touchEvent(m_window.get(), screen.get()).release(0, QPoint(180, 160));
        QCOMPARE(m_pad->drawing().strokeCount(), 1);
        // Touch goes through the same offset as the mouse: (100,100) becomes (50,50) and (180,160)
        // becomes (130,110).
        QCOMPARE(m_pad->drawing().strokes().first().first(), QPointF(50, 50));
        QCOMPARE(m_pad->drawing().strokes().first().last(), QPointF(130, 110));
        m_clock->advance(150ms);
        QVERIFY(!m_pad->isSigning());
    }

    // A new stroke within the delay: the first release still lowers the flag, and the next move
    // raises it again.
    void strokeWithinTheDelayRaisesTheFlagAgain() {
        drag(QPoint(60, 60), QPoint(100, 100));
        // The second press comes 100 ms after the first release; 50 ms later that release's 150 ms
        // delay has run out, so the flag is down even with the button held.
        m_clock->advance(100ms);
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, QPoint(120, 60));
        m_clock->advance(50ms);
        QVERIFY(!m_pad->isSigning());
        // The move, not the press, puts the flag back up.
        QTest::mouseMove(m_window.get(), QPoint(150, 90));
        QVERIFY(m_pad->isSigning());
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, QPoint(150, 90));
        m_clock->advance(150ms);
        QVERIFY(!m_pad->isSigning());
        // The two drags stay separate strokes.
        QCOMPARE(m_pad->drawing().strokeCount(), 2);
    }

    // A drawing set from outside while the person draws waits until the release; one set
    // afterwards (the form's "Clear") is shown at once.
    void drawingFromOutsideWaitsForTheRelease() {
        const SignatureDrawing other({{QPointF(1, 1), QPointF(2, 2)}});
        QSignalSpy changes(m_pad, &SignaturePad::drawingChanged);
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, QPoint(60, 60));
        // Set while the button is down, so it must not yet replace the stroke being drawn.
        m_pad->setDrawing(other);
        QTest::mouseMove(m_window.get(), QPoint(90, 90));
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, QPoint(90, 90));
        // After the release the person's stroke is still shown, starting at (60,60) less the pad's
        // offset; the outside drawing lands only when the 150 ms delay ends.
        QCOMPARE(m_pad->drawing().strokes().first().first(), QPointF(10, 10));
        m_clock->advance(150ms);
        QVERIFY(m_pad->drawing() == other);

        changes.clear();
        m_pad->setDrawing(SignatureDrawing());
        QVERIFY(m_pad->drawing().isEmpty());
        // Clearing a non-empty drawing emits drawingChanged once; setting the same empty drawing
        // again emits nothing.
        QCOMPARE(changes.count(), 1);
        m_pad->setDrawing(SignatureDrawing());
        QCOMPARE(changes.count(), 1);
    }

    void clearIsThePersonsChange() {
        drag(QPoint(60, 60), QPoint(100, 100));
        QSignalSpy edits(m_pad, &SignaturePad::drawingEdited);
        // clear reports through drawingEdited, the signal the drags also emit, once per call.
        m_pad->clear();
        QVERIFY(m_pad->drawing().isEmpty());
        QCOMPARE(edits.count(), 1);
    }

    void previewTakesNoInput() {
        // In preview mode a full drag neither adds ink nor raises the flag.
        m_pad->setIsPreview(true);
        drag(QPoint(60, 60), QPoint(100, 100));
        QVERIFY(m_pad->drawing().isEmpty());
        QVERIFY(!m_pad->isSigning());
    }
};

QTEST_MAIN(TestSignature)
#include "tst_signature.moc"
