/*
 * Paints a held QImage, scaled to cover the item and clipped to a rounded rectangle, and repaints
 * whenever the photo or the radius changes.
 */
#include "questionnaires/PhotoPreview.h"

#include <QPainter>
#include <QPainterPath>

PhotoPreview::PhotoPreview(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void PhotoPreview::setPhotoValue(const QVariant& photo) {
    const QImage image = photo.value<QImage>();
    // A variant that holds no image gives a null QImage, which clears the photo. An equal image
    // neither signals nor repaints.
    if (image == m_photo) {
        return;
    }
    m_photo = image;
    emit photoChanged();
    update();
}

void PhotoPreview::setRadius(qreal radius) {
    if (radius != m_radius) {
        m_radius = radius;
        emit radiusChanged();
        update();
    }
}

void PhotoPreview::paint(QPainter* painter) {
    if (m_photo.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    const QRectF bounds(0, 0, width(), height());
    QPainterPath clip;
    clip.addRoundedRect(bounds, m_radius, m_radius);
    // For example, a 400×300 photo in a 100×100 item scales to about 133×100 and is centred, so
    // about 17 px falls outside the clip on each side.
    const QSizeF size =
        QSizeF(m_photo.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), size);
    target.moveCenter(bounds.center());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_photo);
}
