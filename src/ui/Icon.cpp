#include "ui/Icon.h"

#include "ui/SymbolTable.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <algorithm>

namespace {

// The SVG text of each symbol, read once (main thread only, as every item is).
QByteArray symbolSource(const QString& name) {
    static QHash<QString, QByteArray> sources;
    const auto cached = sources.constFind(name);
    if (cached != sources.constEnd()) {
        return *cached;
    }
    QByteArray source;
    const QString path = symbolTable::resourcePath(name);
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            source = file.readAll();
        }
    }
    sources.insert(name, source);
    return source;
}

// Each symbol drawn once per colour and pixel size, shared by every icon that shows it: a page of
// a thousand cards parses and rasterises a handful of SVGs, not one per icon. A null image for a
// name missing from the table.
QImage renderedSymbol(const QString& name, const QColor& color, const QSize& pixels) {
    static QHash<QString, QImage> rendered;
    // A bound that a real screen never reaches (a few dozen symbols in a few colours and sizes),
    // kept so that an animated size cannot grow the cache for ever.
    constexpr qsizetype maxImages = 1024;
    const QString key = QStringLiteral("%1 %2 %3x%4")
                            .arg(name)
                            .arg(color.rgba(), 8, 16)
                            .arg(pixels.width())
                            .arg(pixels.height());
    const auto cached = rendered.constFind(key);
    if (cached != rendered.constEnd()) {
        return *cached;
    }
    QImage image;
    QByteArray source = symbolSource(name);
    if (!source.isEmpty() && !pixels.isEmpty()) {
        // The opacity is applied when painting: SVG colours carry none.
        source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(source);
        if (renderer.isValid()) {
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
    }
    if (rendered.size() >= maxImages) {
        rendered.clear();
    }
    rendered.insert(key, image);
    return image;
}

// The symbol's aspect ratio (width over height), from its view box.
QSizeF symbolBox(const QString& name) {
    static QHash<QString, QSizeF> boxes;
    const auto cached = boxes.constFind(name);
    if (cached != boxes.constEnd()) {
        return *cached;
    }
    const QByteArray source = symbolSource(name);
    QSizeF box;
    if (!source.isEmpty()) {
        QSvgRenderer renderer(source);
        if (renderer.isValid()) {
            box = renderer.viewBoxF().size();
        }
    }
    boxes.insert(name, box);
    return box;
}

} // namespace

Icon::Icon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

void Icon::setName(const QString& name) {
    if (name == m_name) {
        return;
    }
    m_name = name;
    reload();
    emit nameChanged();
}

void Icon::setColor(const QColor& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    reload();
    emit colorChanged();
}

void Icon::setSize(qreal size) {
    if (qFuzzyCompare(size, m_size)) {
        return;
    }
    m_size = size;
    setImplicitSize(size, size);
    emit sizeChanged();
}

bool Icon::isAvailable() const {
    return !symbolTable::resourcePath(m_name).isEmpty();
}

void Icon::reload() {
    update();
}

void Icon::paint(QPainter* painter) {
    // The symbol is `size` points square (or less when the item is smaller), centred in the
    // item, so that a button's touch target can be larger than its symbol.
    const QSizeF box = symbolBox(m_name);
    const QRectF bounds = boundingRect();
    if (box.isEmpty() || bounds.isEmpty()) {
        return;
    }
    const QSizeF square(std::min(m_size, bounds.width()), std::min(m_size, bounds.height()));
    const QSizeF fitted = box.scaled(square, Qt::KeepAspectRatio);
    const QRectF target(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QSize pixels = (fitted * scale).toSize().expandedTo(QSize(1, 1));
    const QImage image = renderedSymbol(m_name, QColor(m_color.rgb()), pixels);
    if (image.isNull()) {
        return;
    }
    painter->setOpacity(m_color.alphaF());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}
