#pragma once

#include "camera/PhotoCamera.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The logic of the full-screen camera cover: it runs a camera session while it is open, takes one
// picture on the shutter and hands it over, or closes on cancel leaving the photo its screen
// already had untouched. A picture the camera could not take keeps the cover open with the reason,
// so the shutter can be pressed again or the cover cancelled.
class CameraCoverController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PhotoCamera* camera READ camera WRITE setCamera NOTIFY cameraChanged)
    Q_PROPERTY(bool available READ isAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool canPressShutter READ canPressShutter NOTIFY stateChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)
public:
    explicit CameraCoverController(QObject* parent = nullptr);
    ~CameraCoverController() override;

    PhotoCamera* camera() const { return m_camera; }
    void setCamera(PhotoCamera* camera);

    bool isAvailable() const { return m_camera && m_camera->isAvailable(); }
    bool canPressShutter() const;
    bool isCapturing() const { return m_capturing; }
    QString errorText() const { return m_errorText; }
    static QString unavailableText();

    // Starts the camera session and shows its preview in `previewOutput` (a VideoOutput, or null).
    Q_INVOKABLE void open(QObject* previewOutput);
    // Takes the picture; once it is there `photoTaken` and then `dismissed` follow.
    Q_INVOKABLE void shutter();
    // Closes without a picture: only `dismissed` follows.
    Q_INVOKABLE void cancel();

signals:
    void cameraChanged();
    void stateChanged();
    // The picture taken; a null image when the camera gave nothing usable.
    void photoTaken(const QImage& image);
    void dismissed();

private:
    void close();
    void onCaptured(const QImage& image);
    void onCaptureFailed(const QString& message);

    QPointer<PhotoCamera> m_camera;
    bool m_open = false;
    bool m_capturing = false;
    bool m_closed = false;
    QString m_errorText;
};
