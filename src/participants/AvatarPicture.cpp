/*
 * Paints the item's QImage into the largest circle the item holds, centred, with the picture
 * scaled to cover that circle and clipped to it. setPicture stores the image, signals the change
 * and schedules a repaint; paint does the drawing on each repaint.
 */
#include "participants/AvatarPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

AvatarPicture::AvatarPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void AvatarPicture::setPicture(const QImage& picture) {
    // An equal image changes nothing: no signal is emitted and no repaint is scheduled.
    if (picture == m_picture) {
        return;
    }
    m_picture = picture;
    emit pictureChanged();
    update();
}

void AvatarPicture::paint(QPainter* painter) {
    // With no image, or an item of zero or negative size, nothing is drawn and the item stays
    // blank.
    if (m_picture.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    const QRectF bounds(0, 0, width(), height());
    const qreal diameter = std::min(bounds.width(), bounds.height());
    QRectF circle(0, 0, diameter, diameter);
    circle.moveCenter(bounds.center());
    QPainterPath clip;
    clip.addEllipse(circle);

    // Covers the circle's square: the picture's shorter side fills it, the longer one is cut.
    const QSizeF size =
        QSizeF(m_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), size);
    target.moveCenter(circle.center());

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_picture);
}
