/*
 * Runs a photo camera on Qt Multimedia. The device is chosen on the first availability query and
 * chosen again after each stop. When the device list changes, it is re-chosen only while no
 * session runs. `start` builds a new capture session, camera and image capture, and `stop` tears
 * them down. `m_pendingCapture` holds the id of the outstanding capture, or -1, and readiness
 * stays false while one is pending. `m_pressingShutter` marks the span of the `capture()` call, so
 * an error reported synchronously is recognised and reported once.
 */
#include "camera/MultimediaPhotoCamera.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <algorithm>

namespace {

// The rear camera, else the system's default one, else none.
QCameraDevice rearCamera() {
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    // Takes the first back-facing device in the system's list order.
    const auto back = std::find_if(cameras.begin(), cameras.end(), [](const QCameraDevice& d) {
        return d.position() == QCameraDevice::BackFace;
    });
    if (back != cameras.end()) {
        return *back;
    }
    return QMediaDevices::defaultVideoInput();
}

// The largest photo size the camera offers (by area); an empty size lets the camera choose.
QSize fullResolution(const QCameraDevice& device) {
    QSize largest;
    for (const QSize& size : device.photoResolutions()) {
        // Areas are multiplied in 64 bits to avoid int overflow. For example, 4032×3024
        // (12,192,768) beats 1920×1080 (2,073,600). With no photo resolutions, `largest` stays
        // invalid, and `start` then leaves the resolution unset.
        if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height()) {
            largest = size;
        }
    }
    return largest;
}

QString couldNotTakePhoto() {
    return MultimediaPhotoCamera::tr("The photo could not be taken.");
}

} // namespace

MultimediaPhotoCamera::MultimediaPhotoCamera(QObject* parent) : PhotoCamera(parent) {}

bool MultimediaPhotoCamera::isAvailable() const {
    // The first query sets up the device watch and picks the device, even though the method is
    // const.
    watchDevices();
    return !m_device.isNull();
}

void MultimediaPhotoCamera::watchDevices() const {
    if (m_devices) {
        return;
    }
    m_devices = std::make_unique<QMediaDevices>();
    m_device = rearCamera();
    // The connection needs a non-const receiver, and the lambda changes the camera's state.
    auto* self = const_cast<MultimediaPhotoCamera*>(this);
    connect(m_devices.get(), &QMediaDevices::videoInputsChanged, self, [self] {
        // A session keeps the camera it opened until it stops.
        if (!self->isActive()) {
            self->chooseDevice();
        }
    });
}

MultimediaPhotoCamera::~MultimediaPhotoCamera() {
    stop();
}

void MultimediaPhotoCamera::chooseDevice() {
    // `availableChanged` fires only when availability flips, not when one camera is swapped for
    // another.
    const bool wasAvailable = !m_device.isNull();
    m_device = rearCamera();
    if (wasAvailable != !m_device.isNull()) {
        emit availableChanged();
    }
}

bool MultimediaPhotoCamera::isReadyForCapture() const {
    // A pending capture makes the camera not ready, even when the capture object itself is ready.
    return m_ready && m_pendingCapture < 0;
}

void MultimediaPhotoCamera::setReady(bool ready) {
    // Emits only when the combined readiness value changes.
    const bool before = isReadyForCapture();
    m_ready = ready;
    if (before != isReadyForCapture()) {
        emit readyForCaptureChanged();
    }
}

void MultimediaPhotoCamera::start() {
    if (isActive() || !isAvailable()) {
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    // Both objects are parented to this camera but deleted explicitly in `stop`.
    m_camera = new QCamera(m_device, this);
    m_imageCapture = new QImageCapture(this);
    const QSize resolution = fullResolution(m_device);
    if (resolution.isValid()) {
        m_imageCapture->setResolution(resolution);
    }
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_imageCapture);
    // A preview output set before `start` was stored, and is applied here; it may be null.
    m_session->setVideoOutput(m_previewOutput.data());

    connect(m_imageCapture, &QImageCapture::readyForCaptureChanged, this,
            [this](bool ready) { setReady(ready); });
    connect(m_imageCapture, &QImageCapture::imageCaptured, this,
            [this](int id, const QImage& image) {
                // Results for any other id are ignored.
                if (id != m_pendingCapture) {
                    return;
                }
                m_pendingCapture = -1;
                // Clearing the pending id can make the camera ready again, hence the signal.
                emit readyForCaptureChanged();
                emit captured(image);
            });
    connect(m_imageCapture, &QImageCapture::errorOccurred, this,
            [this](int id, QImageCapture::Error, const QString& message) {
                // A refused shutter reports with the id -1 before capture() returns.
                const bool refusedNow = m_pressingShutter && id == -1;
                // An error is accepted in two cases: it is the synchronous refusal (id -1 during
                // `capture()`), or its id matches the pending capture. Any other negative id is
                // dropped.
                if (!refusedNow && (id < 0 || id != m_pendingCapture)) {
                    return;
                }
                m_pressingShutter = false;
                m_pendingCapture = -1;
                emit readyForCaptureChanged();
                emit captureFailed(message.isEmpty() ? couldNotTakePhoto() : message);
            });
    connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error error, const QString& message) {
                // `NoError` reports carry nothing to act on.
                if (error == QCamera::NoError) {
                    return;
                }
                // A camera error leaves the camera not ready. `captureFailed` is emitted only when
                // a capture was pending, with the camera's message as given.
                const bool wasCapturing = m_pendingCapture >= 0;
                m_pendingCapture = -1;
                setReady(false);
                if (wasCapturing) {
                    emit captureFailed(message);
                }
            });

    m_camera->start();
    emit activeChanged();
    // The initial readiness comes from the capture object once the camera has been asked to start.
    setReady(m_imageCapture->isReadyForCapture());
}

void MultimediaPhotoCamera::stop() {
    if (!isActive()) {
        return;
    }
    // The pending id is cleared before `setReady`, so readiness is judged without a stale capture.
    m_pendingCapture = -1;
    m_pressingShutter = false;
    setReady(false);
    m_camera->stop();
    // The session lets go of camera and capture before they go.
    m_session.reset();
    delete m_imageCapture;
    m_imageCapture = nullptr;
    delete m_camera;
    m_camera = nullptr;
    emit activeChanged();
    // The cameras may have changed while this one was in use.
    chooseDevice();
}

void MultimediaPhotoCamera::capture() {
    if (!isReadyForCapture()) {
        return;
    }
    // The error handler clears this flag when it answers a refusal during the call. `answered`
    // then shows that `captureFailed` was already emitted.
    m_pressingShutter = true;
    const int id = m_imageCapture->capture();
    const bool answered = !m_pressingShutter;
    m_pressingShutter = false;
    // A negative id with no synchronous answer still reports a failure, with the generic message.
    if (id < 0) {
        if (!answered) {
            emit captureFailed(couldNotTakePhoto());
        }
        return;
    }
    // Storing the id makes `isReadyForCapture` false until the result or an error arrives.
    m_pendingCapture = id;
    emit readyForCaptureChanged();
}

void MultimediaPhotoCamera::setPreviewOutput(QObject* output) {
    // The output is always stored, so the next `start` uses it even when no session is running.
    m_previewOutput = output;
    if (m_session) {
        m_session->setVideoOutput(output);
    }
}
