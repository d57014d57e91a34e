/*
 * Bookkeeping shared by every stored record. The context attaches it and a save marks it clean.
 * Property writes report each edit to the tracker, and only the first real change after a save
 * queues the record for the next write.
 */
#include "store/PersistentModel.h"

PersistentModel::PersistentModel(QObject* parent) : QObject(parent) {}

PersistentModel::~PersistentModel() = default;

void PersistentModel::attach(ModelTracker* tracker, State state, qint64 rowId) {
    m_tracker = tracker;
    m_state = state;
    m_rowId = rowId;
}

void PersistentModel::markSaved(qint64 rowId) {
    m_rowId = rowId;
    m_changed = false;
    if (m_state == State::inserted) {
        m_state = State::saved;
    }
}

void PersistentModel::markChanged() {
    if (m_tracker != nullptr) {
        m_tracker->noteEdit();
    }
    // Only the first change since the last save reaches noteChanged, so the tracker hears of each
    // saved record at most once per save.
    if (m_state == State::saved && !m_changed) {
        m_changed = true;
        m_tracker->noteChanged(this);
    }
}

void PersistentModel::adopt(PersistentModel* related) {
    if (related == nullptr || related->m_tracker != nullptr) {
        return;
    }
    if (related->parent() == nullptr) {
        related->setParent(this);
    }
    if (m_tracker != nullptr && m_state != State::deleted) {
        m_tracker->insert(related);
    }
}
