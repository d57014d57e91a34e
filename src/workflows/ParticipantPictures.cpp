#include "workflows/ParticipantPictures.h"

#include "platform/OutsideText.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Whole pixels for a scaled side; a side a rounding error above a whole number keeps that number.
int canvasPixels(qreal points) {
    return std::max(1, int(std::ceil(points - 1e-6)));
}

std::optional<QString> dataURL(const QImage& image, const char* format, int quality,
                               const QString& mediaType) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality) || data.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("data:%1;base64,").arg(mediaType) + QString::fromLatin1(data.toBase64());
}

// The font the emoji is drawn in: the colour emoji font, with the system's fonts behind it.
QFont emojiFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(int(ParticipantPictures::emojiFontSize));
    return font;
}

} // namespace

QImage ParticipantPictures::resized(const QImage& image, qreal maxDimension) {
    const qreal longer = std::max(image.width(), image.height());
    if (image.isNull() || maxDimension >= longer) {
        return image;
    }
    const qreal scale = maxDimension / longer;
    const QSizeF size(image.width() * scale, image.height() * scale);
    QImage canvas(canvasPixels(size.width()), canvasPixels(size.height()),
                  image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                          : QImage::Format_RGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    drawImage(painter, image, size);
    return canvas;
}

void ParticipantPictures::drawImage(QPainter& painter, const QImage& image, const QSizeF& size) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
}

std::optional<QString> ParticipantPictures::photoDataURL(const QImage& photo) {
    return dataURL(resized(photo, photoMaxDimension), "JPEG", photoJpegQuality,
                   QStringLiteral("image/jpeg"));
}

std::optional<QString> ParticipantPictures::emojiImageDataURL(const QString& emoji) {
    if (emoji.isEmpty()) {
        return std::nullopt;
    }
    return dataURL(emojiImage(emoji), "PNG", -1, QStringLiteral("image/png"));
}

QImage ParticipantPictures::emojiImage(const QString& emoji) {
    QImage canvas(emojiCanvasSide, emojiCanvasSide, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    drawEmoji(painter, emoji, QSizeF(emojiCanvasSide, emojiCanvasSide));
    painter.end();
    return canvas;
}

void ParticipantPictures::drawEmoji(QPainter& painter, const QString& emoji, const QSizeF& size) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);

    // One emoji, the avatar's: the canvas holds no more, and a host may have sent a megabyte of
    // them, whose drawing would hold the screen for minutes.
    const QString shown = outsideText::firstCharacter(emoji);
    const QFont font = emojiFont();
    painter.setFont(font);
    // Centred, on one line: what does not fit is clipped, never wrapped.
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    const QRectF measured =
        QFontMetricsF(font).boundingRect(QRectF(QPointF(0, 0), size), flags, shown);
    const qreal height = measured.height();
    const QRectF target(0, std::max<qreal>(0, (size.height() - height) * 0.5), size.width(),
                        std::min(size.height(), height));
    painter.save();
    painter.setClipRect(target);
    painter.drawText(target, flags, shown);
    painter.restore();
}
