/*
 * Derives the app's scene phase from the application state and the window's visibility. It
 * recomputes the phase on either change and signals only when the phase differs.
 */
#include "app/ScenePhase.h"

#include <QGuiApplication>

// m_phase reads the two members before it, so they must be declared before it in the class.
ScenePhaseTracker::ScenePhaseTracker(QWindow* window, QObject* parent)
    : QObject(parent), m_applicationState(QGuiApplication::applicationState()),
      m_visibility(window->visibility()), m_phase(scenePhaseFor(m_applicationState, m_visibility)) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &ScenePhaseTracker::setApplicationState);
    connect(window, &QWindow::visibilityChanged, this, &ScenePhaseTracker::setWindowVisibility);
}

ScenePhase ScenePhaseTracker::scenePhaseFor(Qt::ApplicationState state,
                                            QWindow::Visibility visibility) {
    // A hidden or minimized window means background whatever the state; for example, Minimized
    // with ApplicationActive gives background.
    if (visibility == QWindow::Hidden || visibility == QWindow::Minimized ||
        state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        return ScenePhase::background;
    }
    // Losing the focus to another window leaves the app inactive, not in the background.
    return state == Qt::ApplicationActive ? ScenePhase::active : ScenePhase::inactive;
}

void ScenePhaseTracker::setApplicationState(Qt::ApplicationState state) {
    m_applicationState = state;
    update();
}

void ScenePhaseTracker::setWindowVisibility(QWindow::Visibility visibility) {
    m_visibility = visibility;
    update();
}

void ScenePhaseTracker::update() {
    const ScenePhase phase = scenePhaseFor(m_applicationState, m_visibility);
    // A change that leaves the phase as it was, such as Windowed to Maximized while active, emits
    // nothing.
    if (phase != m_phase) {
        m_phase = phase;
        emit scenePhaseChanged(phase);
    }
}
