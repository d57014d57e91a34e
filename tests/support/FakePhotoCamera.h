#pragma once

#include "camera/PhotoCamera.h"

#include <QImage>
#include <QList>

// A camera for tests and the developer tools: it has a camera or not as told, is ready as soon as
// a session starts (unless told otherwise), counts the shutter presses it took, and answers a
// capture only when the test says how (`finishCapture`, `failCapture`), or at once with
// `autoPicture` when that is set.
class FakePhotoCamera : public PhotoCamera {
    Q_OBJECT
public:
    explicit FakePhotoCamera(bool available = true, QObject* parent = nullptr);

    bool isAvailable() const override { return m_available; }
    bool isActive() const override { return m_active; }
    bool isReadyForCapture() const override { return m_active && m_ready && !m_capturing; }

    void start() override;
    void stop() override;
    void capture() override;
    void setPreviewOutput(QObject* output) override { m_previewOutput = output; }

    void setAvailable(bool available);
    // Whether a started session is ready for the shutter (default true).
    void setReady(bool ready);
    // Answered at once to every capture when not null.
    void setAutoPicture(const QImage& picture) { m_autoPicture = picture; }

    // Answers the capture under way; returns false when there is none.
    bool finishCapture(const QImage& picture);
    bool failCapture(const QString& message);

    int captureCount() const { return m_captureCount; }
    int startCount() const { return m_startCount; }
    bool isCapturing() const { return m_capturing; }
    QObject* previewOutput() const { return m_previewOutput; }

private:
    bool m_available;
    bool m_active = false;
    bool m_ready = true;
    bool m_capturing = false;
    int m_captureCount = 0;
    int m_startCount = 0;
    QObject* m_previewOutput = nullptr;
    QImage m_autoPicture;
};
