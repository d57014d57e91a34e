// The pictures sent to Korvix for a new participant: the photo scaled to at most 480 points and
// sent as JPEG of quality 42, and the emoji drawn on a transparent 256 × 256 PNG.
#include "workflows/ParticipantPictures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QtTest>

namespace {

// A photo whose four quarters have different colours, so a scaled copy that lost part of the
// image, or was stretched, shows it.
QImage quarteredPhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x >= width / 2 && y < height / 2) {
                image.setPixel(x, y, qRgb(0, 160, 0));
            } else if (x < width / 2 && y >= height / 2) {
                image.setPixel(x, y, qRgb(0, 0, 200));
            } else if (x >= width / 2 && y >= height / 2) {
                image.setPixel(x, y, qRgb(240, 240, 0));
            }
        }
    }
    return image;
}

// The bytes after "data:<mediaType>;base64,", decoded strictly; empty when the URL is not one.
QByteArray dataOf(const QString& url, const QString& mediaType) {
    const QString prefix = QStringLiteral("data:%1;base64,").arg(mediaType);
    if (!url.startsWith(prefix)) {
        return {};
    }
    const QByteArray base64 = url.mid(prefix.size()).toLatin1();
    if (base64.contains('\n') || base64.contains('\r') || base64.size() % 4 != 0) {
        return {};
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

bool near(QRgb pixel, QColor expected) {
    const int tolerance = 40;
    return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

} // namespace

class TestParticipantPictures : public QObject {
    Q_OBJECT

private slots:
    void resized_data() {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("a 4032 x 3024 photo: 480 x 360") << QSize(4032, 3024) << QSize(480, 360);
        QTest::newRow("portrait: the height is the longer side")
            << QSize(3024, 4032) << QSize(360, 480);
        QTest::newRow("400 x 300: unchanged") << QSize(400, 300) << QSize(400, 300);
        QTest::newRow("a square exactly 480 wide: unchanged") << QSize(480, 480) << QSize(480, 480);
        QTest::newRow("481 wide: scaled") << QSize(481, 200) << QSize(480, 200);
        QTest::newRow("a fractional side takes the next whole pixel")
            << QSize(1000, 333) << QSize(480, 160);
    }
    void resized() {
        QFETCH(QSize, original);
        QFETCH(QSize, expected);
        const QImage photo = quarteredPhoto(original.width(), original.height());
        const QImage result = ParticipantPictures::resized(photo, 480);
        QCOMPARE(result.size(), expected);
        if (original == expected) {
            // Not redrawn: the same pixels.
            QCOMPARE(result, photo);
        }
        // The whole photo is in it, in place: each quarter's middle keeps its colour.
        const int w = result.width();
        const int h = result.height();
        QVERIFY(near(result.pixel(w / 4, h / 4), Qt::red));
        QVERIFY(near(result.pixel(3 * w / 4, h / 4), QColor(0, 160, 0)));
        QVERIFY(near(result.pixel(w / 4, 3 * h / 4), QColor(0, 0, 200)));
        QVERIFY(near(result.pixel(3 * w / 4, 3 * h / 4), QColor(240, 240, 0)));
    }

    void photoDataURL_data() {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("sent");
        QTest::newRow("4032 x 3024 is sent as 480 x 360") << QSize(4032, 3024) << QSize(480, 360);
        QTest::newRow("400 x 300 is sent unscaled") << QSize(400, 300) << QSize(400, 300);
    }
    void photoDataURL() {
        QFETCH(QSize, original);
        QFETCH(QSize, sent);
        const QImage photo = quarteredPhoto(original.width(), original.height());
        const std::optional<QString> url = ParticipantPictures::photoDataURL(photo);
        QVERIFY(url);
        const QByteArray jpeg = dataOf(*url, QStringLiteral("image/jpeg"));
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(jpeg, "JPEG"));
        QCOMPARE(decoded.size(), sent);
        QVERIFY(near(decoded.pixel(sent.width() / 4, sent.height() / 4), Qt::red));

        // Quality 42: exactly what Qt's JPEG writer makes of the scaled photo at 42.
        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(ParticipantPictures::resized(photo, 480).save(&buffer, "JPEG", 42));
        QCOMPARE(jpeg, expected);
    }

    void noPhotoNoDataURL() { QVERIFY(!ParticipantPictures::photoDataURL(QImage())); }

    void theEmptyTextHasNoEmojiPicture() {
        QVERIFY(!ParticipantPictures::emojiImageDataURL(QString()));
    }

    void anEmojiIsAColouredPictureOnATransparentSquare_data() {
        QTest::addColumn<QString>("emoji");
        QTest::newRow("rocket") << QStringLiteral("\U0001F680");
        QTest::newRow("a flag made of two code points") << QStringLiteral("\U0001F1F3\U0001F1F1");
        QTest::newRow("a face with a skin tone") << QStringLiteral("\U0001F9D1\U0001F3FD");
    }
    void anEmojiIsAColouredPictureOnATransparentSquare() {
        QFETCH(QString, emoji);
        const std::optional<QString> url = ParticipantPictures::emojiImageDataURL(emoji);
        QVERIFY(url);
        const QByteArray png = dataOf(*url, QStringLiteral("image/png"));
        QVERIFY(png.startsWith("\x89PNG\r\n\x1A\n"));
        QImage image;
        QVERIFY(image.loadFromData(png, "PNG"));
        QCOMPARE(image.size(), QSize(256, 256));
        QVERIFY(image.hasAlphaChannel());
        image = image.convertToFormat(QImage::Format_ARGB32);

        // Transparent corners.
        for (const QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255),
                                    QPoint(8, 8), QPoint(247, 247)}) {
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        }
        // Coloured pixels in the middle: opaque, and neither grey nor black (a monochrome
        // fallback font or an empty box would be).
        int opaque = 0;
        int coloured = 0;
        for (int y = 78; y < 178; ++y) {
            for (int x = 78; x < 178; ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                if (pixel.alpha() > 200) {
                    ++opaque;
                    if (pixel.hsvSaturation() > 80 && pixel.value() > 60) {
                        ++coloured;
                    }
                }
            }
        }
        QVERIFY2(opaque > 2000, qPrintable(QString::number(opaque)));
        QVERIFY2(coloured > 500, qPrintable(QString::number(coloured)));
        // Drawn about the middle: the picture's left and right halves both hold some of it.
        int left = 0;
        int right = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    (x < 128 ? left : right) += 1;
                }
            }
        }
        QVERIFY(left > 1000 && right > 1000);
        QVERIFY(double(std::min(left, right)) / std::max(left, right) > 0.6);
    }

    // Korvix gets a picture of the avatar's emoji, the text's first character: a longer text
    // (a host may have sent a megabyte) draws the same picture, quickly.
    void aLongerTextDrawsItsFirstEmoji_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("two flags") << QStringLiteral("\U0001F1F3\U0001F1F1\U0001F1E7\U0001F1EA")
                                   << QStringLiteral("\U0001F1F3\U0001F1F1");
        QTest::newRow("two rockets")
            << QStringLiteral("\U0001F680\U0001F680") << QStringLiteral("\U0001F680");
        QTest::newRow("a megabyte of foxes")
            << QStringLiteral("\U0001F98A").repeated(250'000) << QStringLiteral("\U0001F98A");
    }
    void aLongerTextDrawsItsFirstEmoji() {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QCOMPARE(ParticipantPictures::emojiImage(text), ParticipantPictures::emojiImage(first));
    }
};

QTEST_MAIN(TestParticipantPictures)
#include "tst_participantpictures.moc"
