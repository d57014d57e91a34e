/*
 * Builds a signature stroke by stroke, measures the ink it covers, turns it into a versioned byte
 * form and back, and renders it either into a transparent image or through a painter the caller
 * supplies. `beginStroke` and `extendStroke` grow the stroke list. `bounds` feeds both `isEmpty`
 * and the crop that `image` draws. The writer and the reader share one layout: a header, a stroke
 * count, then for each stroke a point count and its x, y pairs. `image` only sets up the scale and
 * the offset, then leaves the drawing itself to `paint`.
 */
#include "consent/SignatureDrawing.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>
#include <QPainterPath>

namespace {
// The first bytes of the byte form, then its version.
constexpr quint32 magic = 0x56534947; // "VSIG"
constexpr quint16 version = 1;
} // namespace

void SignatureDrawing::beginStroke(QPointF point) {
    m_strokes.append(Stroke{point});
}

void SignatureDrawing::extendStroke(QPointF point) {
    // A move with no stroke yet starts one, so the point is still recorded as ink.
    if (m_strokes.isEmpty()) {
        beginStroke(point);
        return;
    }
    m_strokes.last().append(point);
}

QRectF SignatureDrawing::bounds() const {
    // The first point seeds all four edges. Strokes with no points add nothing, so a drawing made
    // only of them is empty.
    bool any = false;
    qreal left = 0, top = 0, right = 0, bottom = 0;
    for (const Stroke& stroke : m_strokes) {
        for (const QPointF& point : stroke) {
            if (!any) {
                left = right = point.x();
                top = bottom = point.y();
                any = true;
                continue;
            }
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
    }
    if (!any) {
        return {};
    }
    // A dot is ink too: the pen's width gives every stroke an area.
    const qreal half = strokeWidth / 2;
    // A single tap at (10, 20) gives the 3 by 3 rectangle from (8.5, 18.5) to (11.5, 21.5), so one
    // dot already counts as a signature.
    return QRectF(QPointF(left - half, top - half), QPointF(right + half, bottom + half));
}

QByteArray SignatureDrawing::dataRepresentation() const {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The stream version is fixed so the number encoding does not change. The reader must set the
    // same version.
    out.setVersion(QDataStream::Qt_6_4);
    // The header is a 4-byte tag, a 2-byte version and a 4-byte stroke count. Each coordinate is
    // written as an 8-byte double.
    out << magic << version << quint32(m_strokes.size());
    for (const Stroke& stroke : m_strokes) {
        out << quint32(stroke.size());
        for (const QPointF& point : stroke) {
            out << point.x() << point.y();
        }
    }
    return data;
}

std::optional<SignatureDrawing> SignatureDrawing::fromDataRepresentation(const QByteArray& data) {
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 readMagic = 0;
    quint16 readVersion = 0;
    quint32 strokeCount = 0;
    in >> readMagic >> readVersion >> strokeCount;
    // A short header leaves the stream status other than Ok.
    if (in.status() != QDataStream::Ok || readMagic != magic || readVersion != version) {
        return std::nullopt;
    }
    QList<Stroke> strokes;
    // An inflated stroke count stops at the first read that runs past the end of the data.
    for (quint32 s = 0; s < strokeCount; ++s) {
        quint32 pointCount = 0;
        in >> pointCount;
        // Each point takes 16 bytes: a count beyond what is left is a damaged form.
        if (in.status() != QDataStream::Ok || pointCount > quint32(data.size()) / 16) {
            return std::nullopt;
        }
        Stroke stroke;
        // The check above bounds this reservation, so a damaged count cannot ask for a huge
        // allocation.
        stroke.reserve(pointCount);
        for (quint32 p = 0; p < pointCount; ++p) {
            qreal x = 0, y = 0;
            in >> x >> y;
            stroke.append(QPointF(x, y));
        }
        if (in.status() != QDataStream::Ok) {
            return std::nullopt;
        }
        strokes.append(std::move(stroke));
    }
    // Trailing bytes are refused, so only an exact byte form reads back, which keeps equality by
    // byte form consistent.
    if (!in.atEnd()) {
        return std::nullopt;
    }
    return SignatureDrawing(std::move(strokes));
}

QImage SignatureDrawing::image(const QRectF& rect, qreal scale, const QColor& color) const {
    if (rect.isEmpty() || scale <= 0) {
        return {};
    }
    // For example, a 100 by 40 rect at scale 2 gives a 200 by 80 image. `expandedTo` keeps a tiny
    // rect at least one pixel.
    const QSize size = (rect.size() * scale).toSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    // The translation comes after the scale, so it is applied in drawing coordinates and the
    // rect's top-left lands on the image origin.
    painter.translate(-rect.topLeft());
    paint(painter, color);
    // The painter must finish before the image is returned.
    painter.end();
    return image;
}

void SignatureDrawing::paint(QPainter& painter, const QColor& color) const {
    // Saving and restoring the painter hands its pen, brush and hints back to the caller
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const Stroke& stroke : m_strokes) {
        // A path holding only a start point draws nothing, so a one-point stroke is drawn as a
        // point, which the round cap turns into a dot one stroke width across.
        if (stroke.size() == 1) {
            painter.drawPoint(stroke.first());
            continue;
        }
        QPainterPath path(stroke.first());
        for (qsizetype i = 1; i < stroke.size(); ++i) {
            path.lineTo(stroke.at(i));
        }
        painter.drawPath(path);
    }
    painter.restore();
}
