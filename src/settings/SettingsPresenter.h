#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Whether the settings card is shown. One instance for the whole run (`shared()`, in QML the
// singleton `SettingsPresenter`), so the gear button of one screen can raise the card that another
// screen draws. It always starts closed: nothing of it is kept between launches.
class SettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
public:
    static SettingsPresenter* shared();
    static SettingsPresenter* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    bool isPresented() const { return m_isPresented; }
    // Notifies only when the value changes.
    void setPresented(bool presented);

    Q_INVOKABLE void present() { setPresented(true); }
    Q_INVOKABLE void dismiss() { setPresented(false); }

signals:
    void isPresentedChanged();

private:
    SettingsPresenter() = default;

    bool m_isPresented = false;
};
