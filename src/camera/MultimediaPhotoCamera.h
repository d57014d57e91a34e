#pragma once

#include "camera/PhotoCamera.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QPointer>
#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;

// The tablet's camera on Qt Multimedia: a camera, a capture session and an image capture set to
// the camera's largest photo resolution. The cameras are looked up on the first question and the
// camera is opened only while a session runs, so an app that never shows the camera never loads
// the multimedia backend nor holds the camera.
class MultimediaPhotoCamera : public PhotoCamera {
    Q_OBJECT
public:
    explicit MultimediaPhotoCamera(QObject* parent = nullptr);
    ~MultimediaPhotoCamera() override;

    bool isAvailable() const override;
    bool isActive() const override { return m_camera != nullptr; }
    bool isReadyForCapture() const override;

    void start() override;
    void stop() override;
    void capture() override;
    void setPreviewOutput(QObject* output) override;

private:
    void watchDevices() const;
    void chooseDevice();
    void setReady(bool ready);

    mutable std::unique_ptr<QMediaDevices> m_devices;
    mutable QCameraDevice m_device;
    QPointer<QObject> m_previewOutput;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera* m_camera = nullptr;
    QImageCapture* m_imageCapture = nullptr;
    bool m_ready = false;
    int m_pendingCapture = -1;
    bool m_pressingShutter = false;
};
