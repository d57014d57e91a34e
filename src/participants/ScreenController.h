#pragma once

#include "service/KorvixServiceInterface.h"
#include "store/ModelContext.h"
#include "store/PhaseTimerStore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

struct SharedObjects;

// The one way a screen's controller receives the objects every screen shares: the service, the
// store's context and the phase timers, as three properties that QML binds to the singletons and
// a test sets directly. A controller reacts to a new object in the hook for it, which runs after
// the object has been stored and the previous one's connections to the controller have gone,
// before the change is announced. Main thread only.
class ScreenController : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(KorvixServiceInterface* korvixService READ korvixService WRITE setKorvixService
                   NOTIFY korvixServiceChanged)
    Q_PROPERTY(ModelContext* modelContext READ modelContext WRITE setModelContext NOTIFY
                   modelContextChanged)
    Q_PROPERTY(PhaseTimerStore* phaseTimerStore READ phaseTimerStore WRITE setPhaseTimerStore NOTIFY
                   phaseTimerStoreChanged)
public:
    explicit ScreenController(QObject* parent = nullptr);

    KorvixServiceInterface* korvixService() const { return m_service; }
    void setKorvixService(KorvixServiceInterface* service);
    ModelContext* modelContext() const { return m_context; }
    void setModelContext(ModelContext* context);
    PhaseTimerStore* phaseTimerStore() const { return m_timers; }
    void setPhaseTimerStore(PhaseTimerStore* timers);
    // The three at once, as the app entry (or a test) created them.
    void setSharedObjects(const SharedObjects& objects);

signals:
    void korvixServiceChanged();
    void modelContextChanged();
    void phaseTimerStoreChanged();

protected:
    virtual void korvixServiceReplaced() {}
    virtual void modelContextReplaced() {}
    virtual void phaseTimerStoreReplaced() {}

    QPointer<KorvixServiceInterface> m_service;
    QPointer<ModelContext> m_context;
    QPointer<PhaseTimerStore> m_timers;
};
