// Runs the Qt Quick Tests in qml/ (tst_*.qml) against the app's QML modules, offscreen.
#include "TestEnvironment.h"
#include "ui/ConnectionStateValue.h"
#include "ui/HomePassword.h"
#include "ui/QmlEngineSetup.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(Vantaline_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vantaline_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Vantaline_AppPlugin)

// What the QML tests need from C++: values QML cannot build itself, and the home code.
class TestSupport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE QVariant disconnected() const { return value(ConnectionState::disconnected()); }
    Q_INVOKABLE QVariant connecting() const { return value(ConnectionState::connecting()); }
    Q_INVOKABLE QVariant connected() const { return value(ConnectionState::connected()); }
    Q_INVOKABLE QVariant error(const QString& text) const {
        return value(ConnectionState::error(text));
    }
    Q_INVOKABLE bool setHomeCode(const QString& code) const { return HomePassword::setCode(code); }

private:
    static QVariant value(const ConnectionState& state) {
        return QVariant::fromValue(ConnectionStateValue(state));
    }
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        m_environment = std::make_unique<TestEnvironment>();
        qmlRegisterSingletonInstance("Vantaline.Test", 1, 0, "TestSupport", &m_support);
    }
    void qmlEngineAvailable(QQmlEngine* engine) { qmlEngineSetup::prepare(*engine); }
    void cleanupTestCase() { m_environment.reset(); }

private:
    std::unique_ptr<TestEnvironment> m_environment;
    TestSupport m_support;
};

QUICK_TEST_MAIN_WITH_SETUP(vantaline_qml, Setup)
#include "tst_qml.moc"
