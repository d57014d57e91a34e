#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

// The pictures that identify a participant on Korvix, as data URLs: a photo scaled down and sent
// as a small JPEG, or an emoji drawn on a transparent square PNG. Sizes are in points; this app
// draws one point as one pixel, so a point size is also the picture's pixel size.
class ParticipantPictures {
public:
    // The longest side, in points, of a photo sent to Korvix.
    static constexpr qreal photoMaxDimension = 480;
    // The JPEG quality of a photo sent to Korvix (0.42).
    static constexpr int photoJpegQuality = 42;
    // The side, in pixels, of an emoji picture; and the emoji's font size in points.
    static constexpr int emojiCanvasSide = 256;
    static constexpr qreal emojiFontSize = 156;

    // `image` itself when its longer side is at most `maxDimension`; else the image scaled by
    // maxDimension / longer side (the aspect ratio kept). A scaled side that comes out fractional
    // gets a canvas of the next whole pixel.
    static QImage resized(const QImage& image, qreal maxDimension);
    // Draws the whole of `image` into the rectangle (0, 0, size).
    static void drawImage(QPainter& painter, const QImage& image, const QSizeF& size);

    // "data:image/jpeg;base64,…": the photo scaled to at most 480 points, as JPEG of quality 42.
    // Absent for a null image or when the JPEG cannot be made.
    static std::optional<QString> photoDataURL(const QImage& photo);

    // "data:image/png;base64,…": `emoji` (its first character, as the avatar shows it) drawn
    // centred in a colour emoji font on a transparent 256 × 256 canvas. Absent for the empty text
    // or when the PNG cannot be made.
    static std::optional<QString> emojiImageDataURL(const QString& emoji);
    // The 256 × 256 picture that emojiImageDataURL encodes.
    static QImage emojiImage(const QString& emoji);
    // Clears the canvas of `size` and draws the emoji's first character on it, centred, clipped
    // to the canvas.
    static void drawEmoji(QPainter& painter, const QString& emoji, const QSizeF& size);
};
