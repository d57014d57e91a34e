#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QPainter;

// A signature as drawn: its strokes, each the points of one touch from press to release, in the
// coordinates of the pad it was drawn on. A value: copies are independent, and two drawings are
// equal when their byte forms are.
class SignatureDrawing {
    Q_GADGET
    QML_VALUE_TYPE(signatureDrawing)
    Q_PROPERTY(bool isEmpty READ isEmpty)
    Q_PROPERTY(int strokeCount READ strokeCount)
public:
    using Stroke = QList<QPointF>;

    // The width of every stroke, in points.
    static constexpr qreal strokeWidth = 3;

    SignatureDrawing() = default;
    explicit SignatureDrawing(QList<Stroke> strokes) : m_strokes(std::move(strokes)) {}

    const QList<Stroke>& strokes() const { return m_strokes; }
    int strokeCount() const { return int(m_strokes.size()); }

    // Starts a stroke at `point`, and extends the last one.
    void beginStroke(QPointF point);
    void extendStroke(QPointF point);

    // The rectangle the ink covers (the strokes' points grown by half the stroke width); empty
    // when nothing is drawn.
    QRectF bounds() const;
    bool isEmpty() const { return bounds().isEmpty(); }

    // The drawing as bytes, and back; a byte form that cannot be read gives no drawing.
    QByteArray dataRepresentation() const;
    static std::optional<SignatureDrawing> fromDataRepresentation(const QByteArray& data);

    // The part `rect` of the drawing as an image `scale` times its size in points, the strokes in
    // `color` on a transparent background. An empty `rect` gives a null image.
    QImage image(const QRectF& rect, qreal scale, const QColor& color = Qt::black) const;
    // Draws the strokes in `color` with the painter's transformation.
    void paint(QPainter& painter, const QColor& color) const;

    friend bool operator==(const SignatureDrawing& a, const SignatureDrawing& b) {
        return a.dataRepresentation() == b.dataRepresentation();
    }

private:
    QList<Stroke> m_strokes;
};

Q_DECLARE_METATYPE(SignatureDrawing)
