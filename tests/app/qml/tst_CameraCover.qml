import QtQuick
import QtTest
import Vantaline.Ui
import Vantaline.Camera
import Vantaline.Questionnaires
import Vantaline.Test

// The camera cover and the intake's photo section, with taps: the shutter takes one photo that
// the runner keeps, cancel keeps the earlier one, and without a camera the section says so and
// its button does nothing.
TestCase {
    id: testCase
    name: "CameraCover"
    width: 1180
    height: 820
    when: windowShown
    visible: true

    Component {
        id: coverComponent
        CameraCover {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: runnerComponent
        ActualQuestionnaireView {
            width: testCase.width
            height: testCase.height
            slot: "q0"
        }
    }

    SignalSpy {
        id: photos
        signalName: "photoTaken"
    }

    SignalSpy {
        id: dismissals
        signalName: "dismissed"
    }

    function init() {
        TestSupport.setCameraAvailable(true);
        TestSupport.setCameraPicture(64, 48, "teal");
    }

    function find(root, objectName) {
        let item = null;
        tryVerify(() => (item = findChild(root, objectName)) !== null, 10000, objectName);
        return item;
    }

    function test_shutterTakesOnePhotoThenCloses() {
        const cover = createTemporaryObject(coverComponent, testCase);
        photos.clear();
        photos.target = cover;
        dismissals.clear();
        dismissals.target = cover;
        verify(TestSupport.cameraIsActive());
        const capturesBefore = TestSupport.cameraCaptureCount();
        const shutter = find(cover, "cameraShutterButton");
        compare(TestSupport.accessibleName(shutter), "Take photo");
        verify(shutter.width >= Theme.minimumTouchTarget);
        mouseClick(shutter);
        compare(photos.count, 1);
        compare(dismissals.count, 1);
        compare(TestSupport.cameraCaptureCount(), capturesBefore + 1);
        verify(!TestSupport.cameraIsActive());
    }

    function test_cancelKeepsNoPhoto() {
        const cover = createTemporaryObject(coverComponent, testCase);
        photos.clear();
        photos.target = cover;
        dismissals.clear();
        dismissals.target = cover;
        mouseClick(find(cover, "cameraCancelButton"));
        compare(photos.count, 0);
        compare(dismissals.count, 1);
        verify(!TestSupport.cameraIsActive());
    }

    function test_withoutACamera() {
        TestSupport.setCameraAvailable(false);
        const cover = createTemporaryObject(coverComponent, testCase);
        const text = find(cover, "cameraUnavailableText");
        verify(text.visible);
        compare(text.text, "Camera is not available on this device");
        verify(!find(cover, "cameraShutterButton").visible);
        verify(!TestSupport.cameraIsActive());
    }

    // The intake's photo page: "Take photo" opens the cover, its photo comes back to the page.
    function openPhotoPage(view) {
        const controller = view.controller;
        tryVerify(() => findChild(view, "questionArea") !== null);
        controller.proceedToNextPage();
        controller.draftAnswer = "0042";
        controller.proceedToNextPage();
        controller.draftAnswer = "Robin";
        controller.proceedToNextPage();
        controller.draftAnswer = "4";
        controller.proceedToNextPage();
        controller.selectSingleChoiceOption("Yes, they're ok with it");
        controller.proceedToNextPage();
        compare(controller.questionId, "intake_photo_capture");
        waitForRendering(view);
    }

    function test_photoSectionTakesAndRetakes() {
        const view = createTemporaryObject(runnerComponent, testCase);
        openPhotoPage(view);
        const button = find(view, "photoButton");
        compare(TestSupport.accessibleName(button), "Take photo");
        compare(find(view, "photoPlaceholderText").text, "No photo yet");
        mouseClick(button);
        verify(view.controller.showCamera);
        mouseClick(find(view, "cameraShutterButton"));
        tryVerify(() => !view.controller.showCamera);
        verify(view.controller.hasCapturedCameraImage);
        compare(TestSupport.accessibleName(find(view, "photoButton")), "Retake photo");
        verify(find(view, "photoPreview").visible);

        // Opened again and cancelled: the first photo stays.
        mouseClick(find(view, "photoButton"));
        mouseClick(find(view, "cameraCancelButton"));
        tryVerify(() => !view.controller.showCamera);
        verify(view.controller.hasCapturedCameraImage);
        compare(TestSupport.accessibleName(find(view, "photoButton")), "Retake photo");
    }

    function test_photoSectionWithoutACamera() {
        TestSupport.setCameraAvailable(false);
        const view = createTemporaryObject(runnerComponent, testCase);
        openPhotoPage(view);
        compare(find(view, "photoPlaceholderText").text, "Camera is not available on this device");
        const button = find(view, "photoButton");
        verify(!button.enabled);
        mouseClick(button);
        verify(!view.controller.showCamera);
    }
}
