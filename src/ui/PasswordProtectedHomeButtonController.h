#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The check behind PasswordProtectedHomeButton: whether what was typed is the home code.
class PasswordProtectedHomeButtonController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    // True only for the exact code (see HomePassword::matches).
    Q_INVOKABLE bool verifyHomePassword(const QString& passwordInput) const;
};
