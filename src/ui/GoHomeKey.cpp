/*
 * Implements the attached GoHomeKey: goHome walks up from the owning object, preferring visual
 * parents over QObject parents, and calls the first callable action it finds.
 */
#include "ui/GoHomeKey.h"

#include "ui/UiLogging.h"

#include <QDebug>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace {

// Falls back to the QObject parent when the object is no QQuickItem or has no visual parent.
QObject* nextAncestor(QObject* object) {
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        if (QQuickItem* visualParent = item->parentItem()) {
            return visualParent;
        }
    }
    return object->parent();
}

} // namespace

GoHomeKey::GoHomeKey(QObject* owner) : QObject(owner) {}

GoHomeKey* GoHomeKey::qmlAttachedProperties(QObject* owner) {
    return new GoHomeKey(owner);
}

void GoHomeKey::setAction(const QJSValue& action) {
    if (action.strictlyEquals(m_action)) {
        return;
    }
    m_action = action;
    emit actionChanged();
}

void GoHomeKey::goHome() {
    for (QObject* object = parent(); object; object = nextAncestor(object)) {
        // Passing false creates no attached object on ancestors that lack one; those are skipped,
        // and the walk stops at the first callable action even when it fails.
        auto* key = qobject_cast<GoHomeKey*>(qmlAttachedPropertiesObject<GoHomeKey>(object, false));
        if (key && key->m_action.isCallable()) {
            QJSValue action = key->m_action; // the call may replace it
            const QJSValue result = action.call();
            if (result.isError()) {
                qCWarning(lcUi).noquote() << "goHome failed:" << result.toString();
            }
            return;
        }
    }
}
