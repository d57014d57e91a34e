#include "queue/QueueLaneModel.h"

#include "queue/QueueRules.h"
#include "store/Participant.h"

#include <algorithm>

QueueLaneModel::QueueLaneModel(Phase phase, FlagSource flags, QObject* parent)
    : QAbstractListModel(parent), m_phase(phase), m_flagSource(std::move(flags)) {}

QString QueueLaneModel::title() const {
    return queueRules::laneTitle(m_phase);
}

bool QueueLaneModel::setParticipants(const QList<Participant*>& participants) {
    // Compared element by element: QList's own comparison hands memcmp a null pointer when one of
    // two empty lists has storage and the other none.
    if (std::equal(participants.cbegin(), participants.cend(), m_participants.cbegin(),
                   m_participants.cend())) {
        return false;
    }
    const bool countChanges = participants.size() != m_participants.size();
    const bool firstChanges =
        firstParticipant() != (participants.isEmpty() ? nullptr : participants.first());
    // Row by row, not by a reset: a reset would send a scrolled lane back to its start and make
    // every card anew whenever one card leaves or joins the lane. A lane holds a few dozen cards,
    // so the plain quadratic walk is cheap.
    for (qsizetype row = m_participants.size() - 1; row >= 0; --row) {
        if (!participants.contains(m_participants.at(row))) {
            beginRemoveRows({}, int(row), int(row));
            m_participants.removeAt(row);
            m_flags.removeAt(row);
            endRemoveRows();
        }
    }
    for (qsizetype row = 0; row < participants.size(); ++row) {
        Participant* wanted = participants.at(row);
        if (row < m_participants.size() && m_participants.at(row) == wanted) {
            continue;
        }
        const qsizetype from = m_participants.indexOf(wanted, row);
        if (from > row) {
            beginMoveRows({}, int(from), int(from), {}, int(row));
            m_participants.move(from, row);
            m_flags.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, int(row), int(row));
            m_participants.insert(row, wanted);
            m_flags.insert(row, m_flagSource(*wanted));
            endInsertRows();
        }
    }
    refreshFlags();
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
