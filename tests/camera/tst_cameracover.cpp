// The full-screen camera's logic: one photo per shutter, handed over before the cover closes;
// cancel keeps what the screen had; a failed capture keeps the cover open; no camera, no session.
#include "FakePhotoCamera.h"
#include "camera/CameraCoverController.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

// Each test drives a CameraCoverController against a FakePhotoCamera. The fake's counters, active
// flag and preview output show what the controller asked of the camera, and its finishCapture and
// failCapture play the camera's answer.
class TestCameraCover : public QObject {
    Q_OBJECT

    static QImage picture(int width, int height) {
        // A solid-colour image of a chosen size, so a size check can show the picture was passed
        // on unscaled.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }

private slots:
    void aPhotoIsHandedOverThenTheCoverCloses() {
        FakePhotoCamera camera;
        CameraCoverController cover;
        cover.setCamera(&camera);
        QObject preview;
        // With a camera set but the cover not yet opened, there is no session, so the shutter
        // cannot be pressed.
        QVERIFY(!cover.canPressShutter());

        // Opening starts the camera and gives it the preview object as its output.
        cover.open(&preview);
        QVERIFY(camera.isActive());
        QCOMPARE(camera.previewOutput(), &preview);
        QVERIFY(cover.canPressShutter());

        QStringList order;
        QImage handedOver;
        // The order list records the signal sequence, so the test can check that the photo comes
        // before the dismissal.
        connect(&cover, &CameraCoverController::photoTaken, this, [&](const QImage& image) {
            order << "photo";
            handedOver = image;
        });
        connect(&cover, &CameraCoverController::dismissed, this, [&] { order << "dismissed"; });

        // A double tap on the shutter takes one picture.
        cover.shutter();
        // This press falls while the first capture is still running; captureCount staying at 1
        // shows it was ignored.
        cover.shutter();
        QCOMPARE(camera.captureCount(), 1);
        QVERIFY(cover.isCapturing());
        QVERIFY(!cover.canPressShutter());

        // The camera's full-resolution picture goes over as it is.
        QVERIFY(camera.finishCapture(picture(4032, 3024)));
        QCOMPARE(order, QStringList({"photo", "dismissed"}));
        QCOMPARE(handedOver.size(), QSize(4032, 3024));
        // Closing stops the camera and clears its preview output.
        QVERIFY(!camera.isActive());
        QCOMPARE(camera.previewOutput(), nullptr);

        // Closed: neither the shutter nor a late cancel does anything more.
        cover.shutter();
        cover.cancel();
        QCOMPARE(camera.captureCount(), 1);
        QCOMPARE(order.size(), 2);
    }

    void cancelClosesWithoutAPhoto() {
        FakePhotoCamera camera;
        CameraCoverController cover;
        cover.setCamera(&camera);
        QSignalSpy photos(&cover, &CameraCoverController::photoTaken);
        QSignalSpy dismissed(&cover, &CameraCoverController::dismissed);
        cover.open(nullptr);

        // Cancelled while a picture is being taken: the late picture is dropped.
        cover.shutter();
        cover.cancel();
        QVERIFY(!camera.isActive());
        // After cancel, the late picture is not taken up: finishCapture returns false and
        // photoTaken never fires.
        QVERIFY(!camera.finishCapture(picture(10, 10)));
        QCOMPARE(photos.count(), 0);
        QCOMPARE(dismissed.count(), 1);
    }

    void aPictureThatIsNotUsableIsHandedOverAsNone() {
        FakePhotoCamera camera;
        CameraCoverController cover;
        cover.setCamera(&camera);
        QSignalSpy photos(&cover, &CameraCoverController::photoTaken);
        cover.open(nullptr);
        cover.shutter();
        // A null QImage still ends the capture. photoTaken fires once with the null image, so a
        // receiver must handle a missing photo.
        camera.finishCapture(QImage());
        QCOMPARE(photos.count(), 1);
        QVERIFY(photos.first().first().value<QImage>().isNull());
    }

    void aFailedCaptureKeepsTheCoverOpenForAnotherTry() {
        FakePhotoCamera camera;
        CameraCoverController cover;
        cover.setCamera(&camera);
        QSignalSpy photos(&cover, &CameraCoverController::photoTaken);
        QSignalSpy dismissed(&cover, &CameraCoverController::dismissed);
        cover.open(nullptr);

        cover.shutter();
        // The camera's error text shows on the cover, and the session keeps running for a retry.
        camera.failCapture(QStringLiteral("The camera is busy."));
        QCOMPARE(cover.errorText(), QStringLiteral("The camera is busy."));
        QVERIFY(camera.isActive());
        QVERIFY(cover.canPressShutter());
        QCOMPARE(dismissed.count(), 0);

        // The next press clears the message and can succeed.
        cover.shutter();
        QVERIFY(cover.errorText().isEmpty());
        camera.finishCapture(picture(20, 10));
        QCOMPARE(photos.count(), 1);
        QCOMPARE(dismissed.count(), 1);
        // Two captures in all: the failed one and the one that succeeded.
        QCOMPARE(camera.captureCount(), 2);
    }

    void withoutACameraThereIsNoSessionOnlyCancel() {
        // Built with false, the fake reports no camera. Opening then starts nothing, and only
        // cancel closes the cover.
        FakePhotoCamera camera(false);
        CameraCoverController cover;
        cover.setCamera(&camera);
        QSignalSpy dismissed(&cover, &CameraCoverController::dismissed);
        QVERIFY(!cover.isAvailable());
        QCOMPARE(CameraCoverController::unavailableText(),
                 QStringLiteral("Camera is not available on this device"));

        cover.open(nullptr);
        cover.shutter();
        QCOMPARE(camera.startCount(), 0);
        QCOMPARE(camera.captureCount(), 0);
        QVERIFY(!cover.canPressShutter());
        cover.cancel();
        QCOMPARE(dismissed.count(), 1);
    }

    void theShutterWaitsUntilTheCameraIsReady() {
        FakePhotoCamera camera;
        // While the camera is not ready, a shutter press does not start a capture.
        camera.setReady(false);
        CameraCoverController cover;
        cover.setCamera(&camera);
        QSignalSpy changed(&cover, &CameraCoverController::stateChanged);
        cover.open(nullptr);
        cover.shutter();
        QCOMPARE(camera.captureCount(), 0);
        // Clearing the spy leaves only the signals caused by the camera becoming ready.
        changed.clear();
        camera.setReady(true);
        QVERIFY(changed.count() > 0);
        QVERIFY(cover.canPressShutter());
    }

    void aCoverThatGoesAwayStopsTheCamera() {
        FakePhotoCamera camera;
        auto cover = std::make_unique<CameraCoverController>();
        cover->setCamera(&camera);
        QObject preview;
        cover->open(&preview);
        cover->shutter();
        // Destroying the controller during a capture must stop the camera and clear its preview,
        // because the camera outlives the cover here.
        cover.reset();
        QVERIFY(!camera.isActive());
        QCOMPARE(camera.previewOutput(), nullptr);
        // A picture that arrives after is nobody's.
        QVERIFY(!camera.finishCapture(picture(5, 5)));
    }

    void aCameraThatGoesAwayFirstIsLetGo() {
        auto camera = std::make_unique<FakePhotoCamera>();
        CameraCoverController cover;
        cover.setCamera(camera.get());
        cover.open(nullptr);
        // The camera is destroyed while the cover is open. The controller must then report no
        // camera, and the following shutter and cancel must not touch the freed object.
        camera.reset();
        QVERIFY(!cover.isAvailable());
        cover.shutter();
        cover.cancel();
    }
};

// QTEST_MAIN builds a full application object, unlike the GUI-less main used in the other tests.
QTEST_MAIN(TestCameraCover)
#include "tst_cameracover.moc"
