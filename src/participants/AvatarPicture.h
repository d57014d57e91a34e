#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A picture filling a circle: scaled to cover the item with its aspect ratio kept, centred, and
// clipped to the largest circle the item holds. `picture` takes a QImage (as the participant list
// model hands it over) or nothing; a null image or nothing draws nothing.
class AvatarPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant picture READ pictureValue WRITE setPictureValue NOTIFY pictureChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
public:
    explicit AvatarPicture(QQuickItem* parent = nullptr);

    QImage picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    QVariant pictureValue() const { return m_picture.isNull() ? QVariant() : QVariant(m_picture); }
    void setPictureValue(const QVariant& picture) { setPicture(picture.value<QImage>()); }
    bool hasPicture() const { return !m_picture.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void pictureChanged();

private:
    QImage m_picture;
};
