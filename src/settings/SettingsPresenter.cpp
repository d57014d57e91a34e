#include "settings/SettingsPresenter.h"

#include <QJSEngine>

SettingsPresenter* SettingsPresenter::shared() {
    static SettingsPresenter* const instance = new SettingsPresenter;
    return instance;
}

SettingsPresenter* SettingsPresenter::create(QQmlEngine*, QJSEngine*) {
    SettingsPresenter* presenter = shared();
    // Every engine shares the one instance; none of them may delete it.
    QJSEngine::setObjectOwnership(presenter, QJSEngine::CppOwnership);
    return presenter;
}

void SettingsPresenter::setPresented(bool presented) {
    if (m_isPresented == presented) {
        return;
    }
    m_isPresented = presented;
    emit isPresentedChanged();
}
