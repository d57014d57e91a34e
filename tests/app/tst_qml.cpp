// Runs the Qt Quick Tests in qml/ (tst_*.qml) against the app's QML modules, offscreen.
#include "TestEnvironment.h"
#include "ui/ConnectionStateValue.h"
#include "ui/HomePassword.h"
#include "ui/QmlEngineSetup.h"

#include <QAccessible>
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

    // What assistive technology sees of an item (a popup's is its popup item), and what it
    // does to it.
    Q_INVOKABLE int accessibleRole(QObject* item) const {
        const auto* node = QAccessible::queryAccessibleInterface(item);
        return node ? int(node->role()) : -1;
    }
    Q_INVOKABLE QString accessibleName(QObject* item) const {
        return text(item, QAccessible::Name);
    }
    Q_INVOKABLE QString accessibleDescription(QObject* item) const {
        return text(item, QAccessible::Description);
    }
    Q_INVOKABLE bool accessibleChecked(QObject* item) const {
        const auto* node = QAccessible::queryAccessibleInterface(item);
        return node && node->state().checked;
    }
    Q_INVOKABLE QStringList accessibleActions(QObject* item) const {
        auto* node = QAccessible::queryAccessibleInterface(item);
        return node && node->actionInterface() ? node->actionInterface()->actionNames()
                                               : QStringList();
    }
    Q_INVOKABLE bool doAccessibleAction(QObject* item, const QString& action) const {
        auto* node = QAccessible::queryAccessibleInterface(item);
        if (!node || !node->actionInterface()) {
            return false;
        }
        node->actionInterface()->doAction(action);
        return true;
    }
    // As a screen reader or an automation tool sets a field's text: no key is pressed.
    Q_INVOKABLE void setAccessibleValue(QObject* item, const QString& value) const {
        if (auto* node = QAccessible::queryAccessibleInterface(item)) {
            node->setText(QAccessible::Value, value);
        }
    }
    // The names of the nodes directly under an item's node, as they are read.
    Q_INVOKABLE QStringList accessibleChildNames(QObject* item) const {
        QStringList names;
        if (const auto* node = QAccessible::queryAccessibleInterface(item)) {
            for (int i = 0; i < node->childCount(); ++i) {
                names.append(node->child(i)->text(QAccessible::Name));
            }
        }
        return names;
    }

private:
    static QString text(QObject* item, QAccessible::Text kind) {
        const auto* node = QAccessible::queryAccessibleInterface(item);
        return node ? node->text(kind) : QString();
    }

    static QVariant value(const ConnectionState& state) {
        return QVariant::fromValue(ConnectionStateValue(state));
    }
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        m_environment = std::make_unique<TestEnvironment>();
        // As under a screen reader: the controls fill in what they tell it.
        QAccessible::setActive(true);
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
