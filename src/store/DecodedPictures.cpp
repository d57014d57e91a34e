#include "store/DecodedPictures.h"

#include <QBuffer>
#include <QCache>
#include <QFuture>
#include <QImageReader>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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

// The pictures being decoded on the pool, by their cache key: asked for again meanwhile, they
// are not decoded twice.
QSet<QString>& pending() {
    static QSet<QString> keys;
    return keys;
}

// One thread: a decoding holds some hundred megabytes while it runs, and pictures arrive one by
// one anyway.
QThreadPool& pool() {
    static QThreadPool threads;
    static const bool oneThread = (threads.setMaxThreadCount(1), true);
    Q_UNUSED(oneThread);
    return threads;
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

// The picture's size from its header alone; an invalid size where the header does not say.
QSize headerSize(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

void keep(const QString& key, const QImage& image) {
    cache().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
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
    if (pending().contains(key)) {
        return {};
    }
    ++decodes();
    const QSize full = headerSize(data);
    if (full.isValid() && qint64(full.width()) * full.height() > mostPixelsDecodedAtOnce) {
        pending().insert(key);
        QtConcurrent::run(&pool(), decode, data, maxSide)
            .then(&arrivals(), [key](const QImage& image) {
                pending().remove(key);
                keep(key, image);
                emit arrivals().decoded();
            });
        return {};
    }
    const QImage image = decode(data, maxSide);
    keep(key, image);
    return image;
}

Arrivals& arrivals() {
    static Arrivals announcer;
    return announcer;
}

int decodeCount() {
    return decodes();
}

} // namespace decodedPictures
