#pragma once

#include "platform/OutsideText.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What of an outside text a screen lays out (see outsideText), for the texts QML takes straight
// from a record or a controller that hands them over whole. In QML the singleton `ShownText`:
//     PlainLabel { text: ShownText.line(controller.deviceTitle) }
class ShownText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // A name, code or alias as a line or two shows it: at most a few hundred characters.
    Q_INVOKABLE QString line(const QString& text) const { return outsideText::shownLine(text); }
    // An avatar's emoji: the text's first character.
    Q_INVOKABLE QString emoji(const QString& text) const {
        return outsideText::firstCharacter(text);
    }
};
