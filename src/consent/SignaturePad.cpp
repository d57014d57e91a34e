/*
 * Turns mouse and touch input into strokes on a `SignatureDrawing` and paints them, either at item
 * coordinates or, in preview, scaled to fit the item. The mouse and touch handlers all feed
 * `strokeBegan`, `strokeMoved` and `strokeEnded`. Each start or move marks the pad as in use and
 * raises `isSigning`. Each end schedules `release` after `releaseDelayMs` on the shared clock,
 * through a coroutine. A drawing set from outside while the person draws waits in
 * `m_pendingDrawing`, and `release` applies it once no stroke is open.
 */
#include "consent/SignaturePad.h"

#include "platform/Clock.h"

#include <QCoroTask>
#include <QPainter>
#include <QPointer>
#include <chrono>

namespace {

// Releases the pad's flags after the delay. The release is never cancelled: a stroke that starts
// within the delay is released with it, and its next move raises the flags again.
QCoro::Task<> releaseLater(QPointer<SignaturePad> pad, std::function<void()> release) {
    co_await Clock::shared()->sleep(std::chrono::milliseconds(SignaturePad::releaseDelayMs));
    // The `QPointer` is null if the pad was destroyed during the wait, so the lambda's captured
    // `this` is never used after that.
    if (pad) {
        release();
    }
}

} // namespace

// Only the left mouse button and touches draw. The item is not opaque, so whatever is behind it
// shows through the unpainted parts.
SignaturePad::SignaturePad(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setAntialiasing(true);
    setOpaquePainting(false);
}

void SignaturePad::setDrawing(const SignatureDrawing& drawing) {
    // Several sets during one stroke keep only the last one.
    if (m_isUserDrawing) {
        m_pendingDrawing = drawing;
        return;
    }
    replaceDrawing(drawing);
}

void SignaturePad::replaceDrawing(const SignatureDrawing& drawing) {
    // Drawings are compared by byte form, so setting the same drawing again repaints nothing and
    // emits nothing.
    if (drawing.dataRepresentation() == m_drawing.dataRepresentation()) {
        return;
    }
    m_drawing = drawing;
    update();
    emit drawingChanged();
}

void SignaturePad::setInkColor(const QColor& color) {
    if (color == m_inkColor) {
        return;
    }
    m_inkColor = color;
    update();
    emit inkColorChanged();
}

void SignaturePad::setIsPreview(bool isPreview) {
    if (isPreview == m_isPreview) {
        return;
    }
    m_isPreview = isPreview;
    // A preview stops taking mouse and touch input.
    setAcceptedMouseButtons(isPreview ? Qt::NoButton : Qt::LeftButton);
    setAcceptTouchEvents(!isPreview);
    update();
    emit isPreviewChanged();
}

void SignaturePad::clear() {
    // An empty drawing returns here, before any pending drawing is dropped.
    if (m_drawing.isEmpty()) {
        return;
    }
    m_drawing = SignatureDrawing();
    m_pendingDrawing.reset();
    update();
    emit drawingChanged();
    // Clearing counts as the person's own edit, so `drawingEdited` fires too.
    emit drawingEdited();
}

void SignaturePad::paint(QPainter* painter) {
    // Outside preview the strokes are drawn at their own coordinates, so pad coordinates are item
    // coordinates.
    if (!m_isPreview) {
        m_drawing.paint(*painter, m_inkColor);
        return;
    }
    if (m_drawing.isEmpty()) {
        return;
    }
    // The signature with room around it, scaled to fit 18 points inside the item.
    constexpr qreal inset = 18;
    // For example, 100 by 40 bounds grow to 136 by 76. A 300 by 200 item leaves a 264 by 164 area.
    // Keeping the ratio fits 264 by 147.5, centred at (150, 100), so its top-left is (18, 26.25).
    const QRectF source = m_drawing.bounds().adjusted(-inset, -inset, inset, inset);
    const QRectF area = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (area.isEmpty()) {
        return;
    }
    // The image is rendered at twice the drawing's size, then smoothly scaled into the target.
    const QImage image = m_drawing.image(source, 2, m_inkColor);
    QSizeF fitted = source.size();
    fitted.scale(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}

void SignaturePad::mousePressEvent(QMouseEvent* event) {
    // Touches reach the pad as touch events; a mouse event made from one is not drawn twice.
    if (event->source() != Qt::MouseEventNotSynthesized && m_touchId != -1) {
        event->ignore();
        return;
    }
    // Keeping the grab stops ancestor items from taking the mouse in the middle of a stroke.
    setKeepMouseGrab(true);
    strokeBegan(event->position());
    event->accept();
}

void SignaturePad::mouseMoveEvent(QMouseEvent* event) {
    if (!m_isStrokeOpen) {
        event->ignore();
        return;
    }
    strokeMoved(event->position());
    event->accept();
}

void SignaturePad::mouseReleaseEvent(QMouseEvent* event) {
    if (m_isStrokeOpen) {
        // The release position becomes the stroke's last point before the stroke closes.
        strokeMoved(event->position());
        strokeEnded();
    }
    setKeepMouseGrab(false);
    event->accept();
}

void SignaturePad::mouseUngrabEvent() {
    // Only a mouse stroke is ended here. A touch stroke ends in `touchUngrabEvent`.
    if (m_isStrokeOpen && m_touchId == -1) {
        strokeEnded();
    }
}

void SignaturePad::touchEvent(QTouchEvent* event) {
    for (const QEventPoint& point : event->points()) {
        // Only a press while no touch is tracked starts a stroke. Other fingers are skipped below.
        if (m_touchId == -1 && point.state() == QEventPoint::Pressed) {
            m_touchId = point.id();
            setKeepTouchGrab(true);
            strokeBegan(point.position());
            continue;
        }
        if (point.id() != m_touchId) {
            continue;
        }
        // Stationary points add nothing.
        if (point.state() == QEventPoint::Released) {
            strokeMoved(point.position());
            strokeEnded();
            m_touchId = -1;
            setKeepTouchGrab(false);
        } else if (point.state() == QEventPoint::Updated) {
            strokeMoved(point.position());
        }
    }
    event->accept();
}

void SignaturePad::touchUngrabEvent() {
    // Losing the touch grab ends the stroke without adding a final point.
    if (m_touchId != -1) {
        m_touchId = -1;
        setKeepTouchGrab(false);
        strokeEnded();
    }
}

void SignaturePad::strokeBegan(QPointF point) {
    handleTouchActivity(true);
    m_isStrokeOpen = true;
    m_drawing.beginStroke(point);
    update();
    emit drawingChanged();
    emit drawingEdited();
}

void SignaturePad::strokeMoved(QPointF point) {
    handleTouchActivity(true);
    if (!m_isStrokeOpen) {
        return;
    }
    const auto& stroke = m_drawing.strokes().last();
    // A repeated position adds no point and emits nothing.
    if (!stroke.isEmpty() && stroke.last() == point) {
        return;
    }
    m_drawing.extendStroke(point);
    update();
    emit drawingChanged();
    emit drawingEdited();
}

void SignaturePad::strokeEnded() {
    m_isStrokeOpen = false;
    handleTouchActivity(false);
}

void SignaturePad::handleTouchActivity(bool isActive) {
    if (isActive) {
        m_isUserDrawing = true;
        setIsSigning(true);
        return;
    }
    // Every stroke end starts its own delayed release.
    releaseLater(QPointer<SignaturePad>(this), [this] { release(); });
}

void SignaturePad::release() {
    m_isUserDrawing = false;
    setIsSigning(false);
    // A drawing from outside waits for the end of a stroke that started within the delay.
    if (m_pendingDrawing && !m_isStrokeOpen) {
        // `m_pendingDrawing` is cleared before the replacement, so `replaceDrawing` runs with
        // nothing left pending.
        const SignatureDrawing pending = *std::exchange(m_pendingDrawing, std::nullopt);
        replaceDrawing(pending);
    }
}

void SignaturePad::setIsSigning(bool isSigning) {
    if (isSigning == m_isSigning) {
        return;
    }
    m_isSigning = isSigning;
    emit isSigningChanged();
}
