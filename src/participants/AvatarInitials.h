#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The letters an avatar shows when a participant has neither a picture nor an emoji: the first
// character of each of the first two words of the name (split at spaces, empty pieces dropped),
// upper-cased; "?" when that leaves nothing. A character is what a reader sees as one (an accented
// letter, an emoji with its modifiers). In QML the singleton `AvatarInitials`.
class AvatarInitials : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static QString of(const QString& name);
    Q_INVOKABLE QString initials(const QString& name) const { return of(name); }
};
