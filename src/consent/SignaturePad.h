#pragma once

#include "consent/SignatureDrawing.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The surface a person signs on with a finger, a stylus or the mouse. It keeps `drawing` in step
// with what is drawn (every stroke point changes it and emits `drawingEdited()`), and shows a
// drawing set from outside (the form's "Clear") once nobody is drawing. `isSigning` is true from
// the start of a touch until 0.15 s after it ends, on the app's clock, so that the form around
// it can hold still while the person signs.
class SignaturePad : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SignatureDrawing drawing READ drawing WRITE setDrawing NOTIFY drawingChanged)
    Q_PROPERTY(bool isSigning READ isSigning NOTIFY isSigningChanged)
    Q_PROPERTY(QColor inkColor READ inkColor WRITE setInkColor NOTIFY inkColorChanged)
    // A preview takes no input and shows the drawing fitted inside the item, 18 points in.
    Q_PROPERTY(bool isPreview READ isPreview WRITE setIsPreview NOTIFY isPreviewChanged)
public:
    // How long `isSigning` stays true after the last touch ends.
    static constexpr int releaseDelayMs = 150;

    explicit SignaturePad(QQuickItem* parent = nullptr);

    SignatureDrawing drawing() const { return m_drawing; }
    // A drawing from outside; while a stroke is under way it waits until the release.
    void setDrawing(const SignatureDrawing& drawing);
    bool isSigning() const { return m_isSigning; }
    QColor inkColor() const { return m_inkColor; }
    void setInkColor(const QColor& color);
    bool isPreview() const { return m_isPreview; }
    void setIsPreview(bool isPreview);

    // Empties the drawing, as the person's own change.
    Q_INVOKABLE void clear();

    void paint(QPainter* painter) override;

signals:
    void drawingChanged();
    // The person changed the drawing (not emitted for a drawing set from outside).
    void drawingEdited();
    void isSigningChanged();
    void inkColorChanged();
    void isPreviewChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent* event) override;
    void touchUngrabEvent() override;

private:
    void strokeBegan(QPointF point);
    void strokeMoved(QPointF point);
    void strokeEnded();
    void handleTouchActivity(bool isActive);
    void release();
    void setIsSigning(bool isSigning);
    void replaceDrawing(const SignatureDrawing& drawing);

    SignatureDrawing m_drawing;
    // A drawing set from outside while the person was drawing, shown at the release.
    std::optional<SignatureDrawing> m_pendingDrawing;
    QColor m_inkColor = Qt::black;
    bool m_isPreview = false;
    bool m_isSigning = false;
    // True from the start of a touch until the release 0.15 s after it ends.
    bool m_isUserDrawing = false;
    bool m_isStrokeOpen = false;
    // The touch point that draws the current stroke.
    int m_touchId = -1;
};
