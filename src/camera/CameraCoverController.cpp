/*
 * Holds the camera cover's state in three flags. `m_open` means a session is running,
 * `m_capturing` means a shutter press awaits its result, and `m_closed` is set once and never
 * cleared. `setCamera` forwards the camera's readiness signals and routes its results here. `open`
 * starts the preview and `shutter` starts a capture. A result closes the cover, then emits
 * `photoTaken` and `dismissed`. A failure keeps the cover open with `errorText` set. Once closed,
 * the controller cannot be opened again.
 */
#include "camera/CameraCoverController.h"

CameraCoverController::CameraCoverController(QObject* parent) : QObject(parent) {}

CameraCoverController::~CameraCoverController() {
    // The camera is stopped here only if this controller opened it and has not closed it.
    if (m_open && m_camera) {
        m_camera->setPreviewOutput(nullptr);
        m_camera->stop();
    }
}

QString CameraCoverController::unavailableText() {
    return tr("Camera is not available on this device");
}

void CameraCoverController::setCamera(PhotoCamera* camera) {
    // Setting the same camera again emits nothing.
    if (m_camera == camera) {
        return;
    }
    if (m_camera) {
        // Drops every connection from the old camera to this controller, so its late signals are
        // ignored.
        disconnect(m_camera, nullptr, this, nullptr);
    }
    m_camera = camera;
    if (m_camera) {
        connect(m_camera, &PhotoCamera::availableChanged, this,
                &CameraCoverController::stateChanged);
        connect(m_camera, &PhotoCamera::readyForCaptureChanged, this,
                &CameraCoverController::stateChanged);
        connect(m_camera, &PhotoCamera::captured, this, &CameraCoverController::onCaptured);
        connect(m_camera, &PhotoCamera::captureFailed, this,
                &CameraCoverController::onCaptureFailed);
    }
    emit cameraChanged();
    emit stateChanged();
}

bool CameraCoverController::canPressShutter() const {
    // Needs an open cover, no pending press, and a camera that reports it is ready.
    return m_open && !m_closed && !m_capturing && m_camera && m_camera->isReadyForCapture();
}

void CameraCoverController::open(QObject* previewOutput) {
    // Because `m_closed` is checked, a cover that was cancelled or finished never reopens.
    if (m_open || m_closed || !isAvailable()) {
        return;
    }
    m_open = true;
    m_camera->setPreviewOutput(previewOutput);
    m_camera->start();
    emit stateChanged();
}

void CameraCoverController::shutter() {
    if (!canPressShutter()) {
        return;
    }
    m_capturing = true;
    // Each press clears the previous failure's text.
    m_errorText.clear();
    emit stateChanged();
    m_camera->capture();
}

void CameraCoverController::cancel() {
    // Together with the `m_closed` check in `onCaptured`, this means `dismissed` is emitted at
    // most once.
    if (m_closed) {
        return;
    }
    close();
    emit dismissed();
}

void CameraCoverController::close() {
    // `m_closed` is set first, so any result still arriving from the camera is ignored.
    m_closed = true;
    m_capturing = false;
    if (m_open && m_camera) {
        m_camera->setPreviewOutput(nullptr);
        m_camera->stop();
    }
    m_open = false;
    emit stateChanged();
}

void CameraCoverController::onCaptured(const QImage& image) {
    // Results count only while a press is pending and the cover is open.
    if (!m_capturing || m_closed) {
        return;
    }
    // The cover closes before the signals go out, so their handlers already see it closed.
    close();
    emit photoTaken(image);
    emit dismissed();
}

void CameraCoverController::onCaptureFailed(const QString& message) {
    if (!m_capturing || m_closed) {
        return;
    }
    // The cover stays open, so the shutter can be pressed again.
    m_capturing = false;
    m_errorText = message;
    emit stateChanged();
}
