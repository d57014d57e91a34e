#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The way back to the home screen, handed down the item tree the way an environment value is.
// The root screen sets the action on the item that holds a destination:
//     Loader { GoHomeKey.action: () => root.goHome() }
// and any screen inside it goes home with
//     GoHomeKey.goHome()
// which calls the action of the nearest ancestor that set one (the object's visual parents, then
// its owners, so that popups find theirs too). Outside every destination it does nothing.
class GoHomeKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("GoHomeKey is only used as an attached property.")
    QML_ATTACHED(GoHomeKey)
    Q_PROPERTY(QJSValue action READ action WRITE setAction NOTIFY actionChanged)
public:
    explicit GoHomeKey(QObject* owner);

    QJSValue action() const { return m_action; }
    void setAction(const QJSValue& action);

    // Calls the nearest action above (or on) the owner of this attached object.
    Q_INVOKABLE void goHome();

    static GoHomeKey* qmlAttachedProperties(QObject* owner);

signals:
    void actionChanged();

private:
    QJSValue m_action;
};
