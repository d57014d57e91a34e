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

// A picture's bytes being read: its full size from the header, then the picture at most
// `maxSide` pixels on its longer side.
class PictureReader {
public:
    explicit PictureReader(const QByteArray& data) {
        m_buffer.setData(data);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setAutoTransform(true);
        m_full = m_reader.size();
    }
    QSize fullSize() const { return m_full; }
    QImage read(int maxSide) {
        if (m_full.isValid() && (m_full.width() > maxSide || m_full.height() > maxSide)) {
            // Decoders that can (JPEG) decode at that size; the others scale once after decoding.
            m_reader.setScaledSize(m_full.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
        }
        return m_reader.read();
    }

private:
    QBuffer m_buffer;
    QImageReader m_reader;
    QSize m_full;
};

QImage decode(const QByteArray& data, int maxSide) {
    return PictureReader(data).read(maxSide);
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
    PictureReader picture(data);
    const QSize full = picture.fullSize();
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
    const QImage image = picture.read(maxSide);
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
