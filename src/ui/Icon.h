#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A system symbol drawn from the app's symbol table in one colour, `size` points square, centred
// in the item (which is `size` points square unless laid out otherwise):
//     Icon { name: "house"; color: Theme.blue; size: 22 }
// A name missing from the table draws nothing and leaves `isAvailable` false. Each symbol is
// drawn once per colour and pixel size and shared by every icon showing it.
class Icon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY nameChanged)
public:
    explicit Icon(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    bool isAvailable() const;

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();

private:
    void reload();

    QString m_name;
    QColor m_color = Qt::black;
    qreal m_size = 24;
};
