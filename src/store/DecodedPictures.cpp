#include "store/DecodedPictures.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QString>

namespace decodedPictures {

namespace {

int& decodes() {
    static int count = 0;
    return count;
}

// Decoded pictures by their bytes and size, their cost in kilobytes: some 16 MB, a full study's
// avatars at view size many times over.
QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> pictures(16 * 1024);
    return pictures;
}

QImage decode(const QByteArray& data, int maxSide) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > maxSide || full.height() > maxSide)) {
        // Decoders that can (JPEG) decode at that size; the others scale once after decoding.
        reader.setScaledSize(full.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    return reader.read();
}

} // namespace

QImage forView(const QByteArray& data, int maxSide) {
    if (data.isEmpty() || maxSide <= 0) {
        return {};
    }
    const QString key = QStringLiteral("%1 %2 %3").arg(qHash(data)).arg(data.size()).arg(maxSide);
    if (const QImage* cached = cache().object(key)) {
        return *cached;
    }
    ++decodes();
    auto* image = new QImage(decode(data, maxSide));
    const QImage result = *image;
    cache().insert(key, image, std::max<qsizetype>(1, image->sizeInBytes() / 1024));
    return result;
}

int decodeCount() {
    return decodes();
}

} // namespace decodedPictures
