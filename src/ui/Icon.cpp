#include "ui/Icon.h"

#include "ui/SymbolTable.h"

#include <QFile>
#include <QHash>
#include <QPainter>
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

} // namespace

Icon::Icon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

Icon::~Icon() = default;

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
    m_renderer.reset();
    QByteArray source = symbolSource(m_name);
    if (!source.isEmpty()) {
        // The opacity is applied when painting: SVG colours carry none.
        source.replace("currentColor", m_color.name(QColor::HexRgb).toLatin1());
        auto renderer = std::make_unique<QSvgRenderer>(source);
        if (renderer->isValid()) {
            m_renderer = std::move(renderer);
        }
    }
    update();
}

void Icon::paint(QPainter* painter) {
    if (!m_renderer) {
        return;
    }
    // The symbol is `size` points square (or less when the item is smaller), centred in the
    // item, so that a button's touch target can be larger than its symbol.
    const QSizeF box = m_renderer->viewBoxF().size();
    const QRectF bounds = boundingRect();
    if (box.isEmpty() || bounds.isEmpty()) {
        return;
    }
    const QSizeF square(std::min(m_size, bounds.width()), std::min(m_size, bounds.height()));
    const QSizeF fitted = box.scaled(square, Qt::KeepAspectRatio);
    const QRectF target(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter->setOpacity(m_color.alphaF());
    m_renderer->render(painter, target);
}
