#pragma once

#include "app/ui/ConnectionStateValue.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The root screen's logic, which runs whichever screen is shown.
class ContentViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        ConnectionStateValue connectionState READ connectionState NOTIFY connectionStateChanged)
public:
    using QObject::QObject;

    ConnectionStateValue connectionState() const { return m_connectionState; }

signals:
    void connectionStateChanged();

private:
    ConnectionStateValue m_connectionState;
};
