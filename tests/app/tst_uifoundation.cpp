/*
 * Checks that each name from symbolTable::symbolNames, including "house", resolves to a readable
 * SVG resource that uses currentColor, and that the SVG draws a visible red shape once that colour
 * is set. An unknown name must give an empty resource path. The pixel test renders into a 48×48
 * transparent image and counts strongly red, mostly opaque pixels.
 */
#include "ui/SymbolTable.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

class TestUiFoundation : public QObject {
    Q_OBJECT

private slots:
    // Every symbol of the table has its own SVG, which draws something in the given colour.
    void everySymbolRenders() {
        const QStringList names = symbolTable::symbolNames();
        QVERIFY(names.contains("house"));
        for (const QString& name : names) {
            QFile file(symbolTable::resourcePath(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QByteArray source = file.readAll();
            QVERIFY2(source.contains("currentColor"), qPrintable(name));
            // A fixed red stands in for currentColor so drawn pixels can be told apart from the
            // transparent background by colour alone.
            source.replace("currentColor", "#ff0000");
            QSvgRenderer renderer(source);
            QVERIFY2(renderer.isValid(), qPrintable(name));
            QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            int red = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // The comparison adds 1 or 0. A pixel counts only when over half opaque, red
                    // above 200 and green below 60, so faint antialiased edges are not counted.
                    red += pixel.alpha() > 128 && pixel.red() > 200 && pixel.green() < 60;
                }
            }
            // Over 40 of the 2304 pixels must pass, so a symbol that draws nothing or only a speck
            // fails, naming the symbol.
            QVERIFY2(red > 40, qPrintable(name));
        }
    }

    void unknownSymbolHasNoIcon() {
        // A name outside the table must give no path rather than a guessed one.
        QVERIFY(symbolTable::resourcePath("no.such.symbol").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUiFoundation)
#include "tst_uifoundation.moc"
