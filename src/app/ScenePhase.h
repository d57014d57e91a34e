#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

// Where the app's window stands: in front and in use (active), shown but not in use (inactive:
// another window has the focus, a system overlay is up), or gone from view (background: the
// window is hidden or minimised, or the application is suspended or hidden).
enum class ScenePhase { active, inactive, background };

// Follows the scene phase of one window from the application's state and the window's
// visibility, and announces each change.
class ScenePhaseTracker : public QObject {
    Q_OBJECT
public:
    // Starts from the window's visibility and the application's state as they are now.
    explicit ScenePhaseTracker(QWindow* window, QObject* parent = nullptr);

    ScenePhase scenePhase() const { return m_phase; }
    static ScenePhase scenePhaseFor(Qt::ApplicationState state, QWindow::Visibility visibility);

    // What the platform reports; the tracker hears both from the application and the window.
    void setApplicationState(Qt::ApplicationState state);
    void setWindowVisibility(QWindow::Visibility visibility);

signals:
    void scenePhaseChanged(ScenePhase phase);

private:
    void update();

    Qt::ApplicationState m_applicationState;
    QWindow::Visibility m_visibility;
    ScenePhase m_phase;
};
