/*
 * Plays a camera session with flags. start and stop toggle m_active, and capture sets m_capturing
 * until finishCapture or failCapture clears it. isReadyForCapture combines active, ready and not
 * capturing, so every change to these emits readyForCaptureChanged. Counters record accepted
 * starts and captures.
 */
#include "FakePhotoCamera.h"

FakePhotoCamera::FakePhotoCamera(bool available, QObject* parent)
    : PhotoCamera(parent), m_available(available) {}

void FakePhotoCamera::start() {
    // Starting twice, or without a camera, does nothing and is not counted.
    if (m_active || !m_available) {
        return;
    }
    ++m_startCount;
    m_active = true;
    emit activeChanged();
    emit readyForCaptureChanged();
}

void FakePhotoCamera::stop() {
    if (!m_active) {
        return;
    }
    m_active = false;
    // Stopping abandons a capture under way; finishCapture and failCapture then return false.
    m_capturing = false;
    emit activeChanged();
    emit readyForCaptureChanged();
}

void FakePhotoCamera::capture() {
    if (!isReadyForCapture()) {
        return;
    }
    ++m_captureCount;
    m_capturing = true;
    emit readyForCaptureChanged();
    // With an auto picture, the capture ends within this call, so readyForCaptureChanged fires
    // twice.
    if (!m_autoPicture.isNull()) {
        finishCapture(m_autoPicture);
    }
}

void FakePhotoCamera::setAvailable(bool available) {
    if (m_available != available) {
        m_available = available;
        emit availableChanged();
    }
}

void FakePhotoCamera::setReady(bool ready) {
    if (m_ready != ready) {
        m_ready = ready;
        emit readyForCaptureChanged();
    }
}

bool FakePhotoCamera::finishCapture(const QImage& picture) {
    if (!m_capturing) {
        return false;
    }
    m_capturing = false;
    emit readyForCaptureChanged();
    emit captured(picture);
    return true;
}

bool FakePhotoCamera::failCapture(const QString& message) {
    if (!m_capturing) {
        return false;
    }
    m_capturing = false;
    emit readyForCaptureChanged();
    emit captureFailed(message);
    return true;
}
