#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The intake's photo in its square: scaled to fill the item with its aspect ratio kept, centred,
// and clipped to a rounded rectangle of `radius`. `photo` takes a QImage or nothing.
class PhotoPreview : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant photo READ photoValue WRITE setPhotoValue NOTIFY photoChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit PhotoPreview(QQuickItem* parent = nullptr);

    QVariant photoValue() const { return m_photo.isNull() ? QVariant() : QVariant(m_photo); }
    void setPhotoValue(const QVariant& photo);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void photoChanged();
    void radiusChanged();

private:
    QImage m_photo;
    qreal m_radius = 12;
};
