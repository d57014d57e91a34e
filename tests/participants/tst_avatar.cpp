// The avatar's parts that are worked out in C++: the initials and the round picture.
#include "participants/AvatarInitials.h"
#include "participants/AvatarPicture.h"
#include "platform/OutsideText.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

class TestAvatar : public QObject {
    Q_OBJECT

private slots:
    // Initials are the first characters of the first two words, with words split on spaces only,
    // upper-cased. A character is a whole cluster (a letter with its marks, or an emoji with its
    // modifier). A name with no words gives "?".
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("only spaces") << "   "
                                     << "?";
        QTest::newRow("one word") << "ada"
                                  << "A";
        QTest::newRow("three words: the first two") << "ann marie smith"
                                                    << "AM";
        QTest::newRow("leading, trailing and repeated spaces") << "  bob"
                                                               << "B";
        QTest::newRow("repeated spaces between") << " grace   hopper "
                                                 << "GH";
        // A tab does not split words, so "ada\tlovelace" is a single word.
        QTest::newRow("only spaces split words") << "ada\tlovelace"
                                                 << "A";
        QTest::newRow("an accented letter made of two code points")
            << QString::fromUtf8("e\u0301mile zola") << QString::fromUtf8("E\u0301Z");
        QTest::newRow("an emoji with a modifier") << QString::fromUtf8("\U0001F44D\U0001F3FD fan")
                                                  << QString::fromUtf8("\U0001F44D\U0001F3FDF");
        // A host's name of a megabyte: only its first two words' first characters are read,
        // and a character made of a million marks is cut.
        QTest::newRow("a megabyte of words")
            << QStringLiteral("ada park ").repeated(120'000) << QStringLiteral("AP");
        // A cluster longer than outsideText::maxCharacterCodeUnits is cut to that many code units:
        // the "a" plus maxCharacterCodeUnits - 1 marks.
        QTest::newRow("a character of a million marks")
            << (QStringLiteral("a") + QString(1'000'000, QChar(0x0301)) + QStringLiteral(" b"))
            << (QStringLiteral("A") +
                QString(outsideText::maxCharacterCodeUnits - 1, QChar(0x0301)) +
                QStringLiteral("B"));
        // Upper-casing also covers letters outside ASCII: ø becomes Ø and å becomes Å.
        QTest::newRow("upper-cased")
            << QString::fromUtf8("\u00F8ystein \u00E5s") << QString::fromUtf8("\u00D8\u00C5");
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(AvatarInitials::of(name), initials);
        // The static helper and the instance method must give the same result.
        QCOMPARE(AvatarInitials().initials(name), initials);
    }

    // The picture covers the circle and nothing outside it: a wide red picture fills the circle
    // of a square item, its corners stay clear.
    void pictureFillsTheCircle() {
        AvatarPicture item;
        item.setSize(QSizeF(70, 70));
        // The picture is wider than it is tall, so covering the square item needs cropping, not
        // letterboxing.
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // Each setPicture call emits pictureChanged once.
        QSignalSpy changed(&item, &AvatarPicture::pictureChanged);
        item.setPicture(picture);
        QCOMPARE(changed.count(), 1);
        QVERIFY(item.hasPicture());

        // The canvas starts fully transparent, so any pixel left unpainted reads alpha 0.
        QImage canvas(70, 70, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        item.paint(&painter);
        painter.end();
        QCOMPARE(canvas.pixelColor(35, 35), QColor(Qt::red));
        // (35, 2) and (2, 35) are 33 px from the centre, inside the 35 px radius. (2, 2) and (67,
        // 67) are about 46.7 px away (33 * √2), outside the circle, so they must stay clear.
        QCOMPARE(canvas.pixelColor(35, 2), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(2, 35), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(2, 2).alpha(), 0);
        QCOMPARE(canvas.pixelColor(67, 67).alpha(), 0);
    }

    void noPictureDrawsNothing() {
        AvatarPicture item;
        item.setSize(QSizeF(70, 70));
        QVERIFY(!item.hasPicture());
        QImage canvas(70, 70, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        item.paint(&painter);
        painter.end();
        // Without a picture, paint() leaves even the centre transparent.
        QCOMPARE(canvas.pixelColor(35, 35).alpha(), 0);
    }
};

// Unlike the discovery tests, these use QTEST_MAIN, which creates a GUI-capable application object
// for QImage and QPainter.
QTEST_MAIN(TestAvatar)
#include "tst_avatar.moc"
