#include "store/PersistentModel.h"

#include "store/ModelContext.h"

PersistentModel::PersistentModel(QObject* parent) : QObject(parent) {}

PersistentModel::~PersistentModel() = default;

void PersistentModel::markChanged() {
    if (m_context != nullptr) {
        m_context->noteEdit();
    }
    if (m_state == State::saved && !m_changed) {
        m_changed = true;
        m_context->noteChanged(this);
    }
}

void PersistentModel::adopt(PersistentModel* related) {
    if (related == nullptr || related->m_context != nullptr) {
        return;
    }
    if (related->parent() == nullptr) {
        related->setParent(this);
    }
    if (m_context != nullptr && m_state != State::deleted) {
        m_context->insert(related);
    }
}
