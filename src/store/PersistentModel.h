#pragma once

#include "store/ModelTracker.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <optional>
#include <utility>

// The base of every record kept in the store. A record lives detached until it is inserted into
// a `ModelContext`, which from then on owns it, tracks its changes and writes them on `save()`.
// Every property write announces itself through the property's NOTIFY signal, also when the
// value does not change; only a real difference marks the record as changed for the next save.
class PersistentModel : public QObject {
    Q_OBJECT
public:
    ~PersistentModel() override;

    // The context that holds the record; nullptr while it is detached.
    ModelContext* modelContext() const {
        return m_tracker != nullptr ? m_tracker->context() : nullptr;
    }
    // True once the record has been deleted from its context (the object stays valid until the
    // context goes away, so pointers held by screens never dangle).
    bool isDeleted() const { return m_state == State::deleted; }

    // The store's bookkeeping of the record: only the context that holds it calls these.

    enum class State { detached, inserted, saved, deleted };
    State storeState() const { return m_state; }
    // The record's row in the store file; 0 before its first save.
    qint64 rowId() const { return m_rowId; }
    // The record joins the context behind `tracker`: as `inserted` when it is new there, as
    // `saved` at `rowId` when it was read from the file.
    void attach(ModelTracker* tracker, State state, qint64 rowId = 0);
    void markDeleted() { m_state = State::deleted; }
    // A save wrote the record: it is at `rowId` (0 for a deleted record, whose row is gone)
    // with no change pending; an inserted record is saved from now on.
    void markSaved(qint64 rowId);
    // The records this one owns: they join its context with it and are deleted with it.
    virtual QList<PersistentModel*> ownedModels() const = 0;
    // Drops every reference this record holds to `gone`, which was just deleted.
    virtual void forgetDeleted(PersistentModel* gone) = 0;

protected:
    explicit PersistentModel(QObject* parent = nullptr);

    // Stores `value` in `field`, records the change when there is one, and announces the write.
    template <typename Model, typename T, typename V>
    void write(T& field, V&& value, void (Model::*changed)()) {
        if (!(field == value)) {
            field = std::forward<V>(value);
            markChanged();
        }
        emit(static_cast<Model*>(this)->*changed)();
    }

    // Takes a detached record this one now refers to: it becomes this record's child (unless it
    // has a parent already), so it travels with it until a context takes both, and when this
    // record is in a context it joins that context.
    void adopt(PersistentModel* related);

private:
    void markChanged();

    ModelTracker* m_tracker = nullptr; // the context's side, while the record is in one
    State m_state = State::detached;
    qint64 m_rowId = 0;     // the record's row in the store file; 0 before its first save
    bool m_changed = false; // written since the last save
};

// The QML face of an optional value: an empty QVariant stands for "none".
template <typename T>
QVariant optionalVariant(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}
