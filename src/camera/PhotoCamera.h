#pragma once

#include <QImage>
#include <QObject>
#include <QString>

// The camera as the screens that take a participant's photo see it: whether the device has one,
// a preview, and one still picture at the camera's full resolution per shutter press. The app
// runs it on Qt Multimedia (`MultimediaPhotoCamera`); tests put a fake in its place.
//
// A session is `start()` … `stop()`. While it runs and `readyForCapture` is true, `capture()`
// takes one picture and answers with exactly one `captured` (the picture; a null image when the
// camera gave nothing usable) or one `captureFailed` (why, for the person holding the tablet).
class PhotoCamera : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool readyForCapture READ isReadyForCapture NOTIFY readyForCaptureChanged)
public:
    using QObject::QObject;

    // The device has a camera that photos can be taken with.
    virtual bool isAvailable() const = 0;
    // A session runs.
    virtual bool isActive() const = 0;
    // The shutter can be pressed now.
    virtual bool isReadyForCapture() const = 0;

    // Opens the rear camera (the default one when none faces back) and starts a session; does
    // nothing without a camera or while a session runs.
    Q_INVOKABLE virtual void start() = 0;
    // Ends the session; a capture under way is dropped without an answer.
    Q_INVOKABLE virtual void stop() = 0;
    // Takes one picture; ignored unless ready.
    Q_INVOKABLE virtual void capture() = 0;
    // Where the preview goes: a QtMultimedia `VideoOutput` item (or its video sink), or null.
    Q_INVOKABLE virtual void setPreviewOutput(QObject* output) = 0;

signals:
    void availableChanged();
    void activeChanged();
    void readyForCaptureChanged();
    void captured(const QImage& image);
    void captureFailed(const QString& message);
};
