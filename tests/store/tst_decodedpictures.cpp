// Pictures decoded for views: at most at a view's size (their aspect ratio kept, never enlarged),
// and once for every view that asks for the same bytes at the same size; large ones away from
// the GUI thread.
#include "store/DecodedPictures.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

namespace {

QByteArray encoded(const QSize& size, const char* format, QColor colour = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

} // namespace

class TestDecodedPictures : public QObject {
    Q_OBJECT

private slots:
    void decodedAtMostAtTheViewSize_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("a large square PNG")
            << encoded({1600, 1600}, "PNG") << decodedPictures::viewPictureSide << QSize(256, 256);
        QTest::newRow("a landscape JPEG")
            << encoded({1200, 600}, "JPEG") << decodedPictures::viewPictureSide << QSize(256, 128);
        QTest::newRow("a portrait PNG, a smaller view")
            << encoded({300, 600}, "PNG") << 100 << QSize(50, 100);
        QTest::newRow("smaller than the view: as it is")
            << encoded({40, 20}, "PNG") << decodedPictures::viewPictureSide << QSize(40, 20);
        QTest::newRow("no image") << QByteArray("not an image") << 256 << QSize();
        QTest::newRow("no data") << QByteArray() << 256 << QSize();
    }

    void decodedAtMostAtTheViewSize() {
        QFETCH(QByteArray, data);
        QFETCH(int, maxSide);
        QFETCH(QSize, decoded);
        const QImage image = decodedPictures::forView(data, maxSide);
        QCOMPARE(image.isNull(), !decoded.isValid());
        if (decoded.isValid()) {
            QCOMPARE(image.size(), decoded);
        }
    }

    // The same bytes at the same size decode once, and every caller shares that image; another
    // size, or other bytes, decode again.
    void decodedOnceForEveryView() {
        const QByteArray photo = encoded({2000, 1000}, "PNG", Qt::darkRed);
        const int before = decodedPictures::decodeCount();
        const QImage first = decodedPictures::forView(photo);
        const QImage second = decodedPictures::forView(QByteArray(photo.constData(), photo.size()));
        QCOMPARE(decodedPictures::decodeCount(), before + 1);
        QCOMPARE(first.size(), QSize(256, 128));
        QCOMPARE(second.constBits(), first.constBits());

        QCOMPARE(decodedPictures::forView(photo, 64).size(), QSize(64, 32));
        QCOMPARE(decodedPictures::decodeCount(), before + 2);
        decodedPictures::forView(encoded({2000, 1000}, "PNG", Qt::darkBlue));
        QCOMPARE(decodedPictures::decodeCount(), before + 3);
    }

    // A picture of more pixels than is decoded at once is decoded away from the caller: it is
    // a null image until its arrival is announced, asked for again meanwhile it is not decoded
    // twice, and once it has arrived every caller gets it at the view's size.
    void aLargePictureArrivesLater() {
        const QByteArray photo = encoded({2100, 2100}, "PNG", Qt::darkYellow);
        QVERIFY(2100 * 2100 > decodedPictures::mostPixelsDecodedAtOnce);
        QSignalSpy arrived(&decodedPictures::arrivals(), &decodedPictures::Arrivals::decoded);
        const int before = decodedPictures::decodeCount();
        QVERIFY(decodedPictures::forView(photo).isNull());
        QVERIFY(decodedPictures::forView(photo).isNull());
        QCOMPARE(decodedPictures::decodeCount(), before + 1);

        QTRY_COMPARE(arrived.count(), 1);
        QCOMPARE(decodedPictures::forView(photo).size(), QSize(256, 256));
        QCOMPARE(decodedPictures::forView(photo).pixelColor(10, 10), QColor(Qt::darkYellow));
        QCOMPARE(decodedPictures::decodeCount(), before + 1);
    }

    // Bytes whose header promises a large picture but that do not decode stay a null image, and
    // are not decoded again at every ask.
    void aLargePictureThatDoesNotDecode() {
        QByteArray broken = encoded({2200, 2200}, "PNG", Qt::darkMagenta);
        broken.truncate(broken.size() / 2);
        QSignalSpy arrived(&decodedPictures::arrivals(), &decodedPictures::Arrivals::decoded);
        const int before = decodedPictures::decodeCount();
        QVERIFY(decodedPictures::forView(broken).isNull());
        QTRY_COMPARE(arrived.count(), 1);
        QVERIFY(decodedPictures::forView(broken).isNull());
        QCOMPARE(decodedPictures::decodeCount(), before + 1);
    }
};

QTEST_GUILESS_MAIN(TestDecodedPictures)
#include "tst_decodedpictures.moc"
