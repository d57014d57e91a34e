#include "queue/QueueLaneModel.h"

#include "queue/QueueRules.h"
#include "store/Participant.h"

QueueLaneModel::QueueLaneModel(Phase phase, FlagSource flags, QObject* parent)
    : QAbstractListModel(parent), m_phase(phase), m_flagSource(std::move(flags)) {}

QString QueueLaneModel::title() const {
    return queueRules::laneTitle(m_phase);
}

bool QueueLaneModel::setParticipants(const QList<Participant*>& participants) {
    if (participants == m_participants) {
        return false;
    }
    const bool countChanges = participants.size() != m_participants.size();
    const bool firstChanges =
        firstParticipant() != (participants.isEmpty() ? nullptr : participants.first());
    // A lane holds a few dozen cards at most and its views keep only the visible ones: starting
    // the rows afresh costs less than working out the moves.
    beginResetModel();
    m_participants = participants;
    m_flags.clear();
    m_flags.reserve(participants.size());
    for (const Participant* participant : participants) {
        m_flags.append(m_flagSource(*participant));
    }
    endResetModel();
    if (countChanges || firstChanges) {
        emit countChanged();
    }
    return true;
}

void QueueLaneModel::refreshFlags() {
    for (qsizetype row = 0; row < m_participants.size(); ++row) {
        const CardFlags flags = m_flagSource(*m_participants.at(row));
        if (flags != m_flags.at(row)) {
            m_flags[row] = flags;
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at, {IsEditingRole, IsPresentingRole, IsDraggedRole});
        }
    }
}

int QueueLaneModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant QueueLaneModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_participants.size()) {
        return {};
    }
    const CardFlags& flags = m_flags.at(index.row());
    switch (role) {
    case ParticipantRole:
        return QVariant::fromValue(m_participants.at(index.row()));
    case IsEditingRole:
        return flags.isEditing;
    case IsPresentingRole:
        return flags.isPresenting;
    case IsDraggedRole:
        return flags.isDragged;
    }
    return {};
}

QHash<int, QByteArray> QueueLaneModel::roleNames() const {
    return {{ParticipantRole, "participant"},
            {IsEditingRole, "isEditing"},
            {IsPresentingRole, "isPresenting"},
            {IsDraggedRole, "isDragged"}};
}
