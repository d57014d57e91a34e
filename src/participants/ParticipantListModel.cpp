/*
 * Keeps m_rows, the store's Participant pointers, in step with the ModelContext and serves each
 * row's properties by role. Setting a context replaces every row at once; reload instead removes
 * and inserts rows one at a time, so views keep the rows that stay. follow connects a
 * participant's change signals to announce, which looks up the participant's current row and emits
 * dataChanged for the affected roles. Rows leaving m_rows are disconnected first, so their signals
 * stop reaching the model.
 */
#include "participants/ParticipantListModel.h"

#include "platform/OutsideText.h"
#include "store/DecodedPictures.h"
#include "store/Participant.h"
#include "store/Phase.h"

#include <QImage>
#include <QSet>
#include <algorithm>

ParticipantListModel::ParticipantListModel(QObject* parent) : QAbstractListModel(parent) {
    // A large picture comes later than its row: the rows ask for their pictures again.
    connect(&decodedPictures::arrivals(), &decodedPictures::Arrivals::decoded, this, [this] {
        // With no rows there is nothing to redraw, and index(-1) would give an invalid range.
        if (!m_rows.isEmpty()) {
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {PictureRole});
        }
    });
}

void ParticipantListModel::setModelContext(ModelContext* context) {
    if (context == m_context) {
        return;
    }
    m_context = context;
    emit modelContextChanged();
    // Another store's records are other objects: start afresh.
    resetTo(context ? context->fetchAll<Participant>() : QList<Participant*>());
}

void ParticipantListModel::setReconciliationDriver(ReconciliationDriver* driver) {
    if (driver == m_driver) {
        return;
    }
    if (m_driver) {
        // Drops every connection from the old driver to this model, so its passes no longer
        // trigger reload; setting a driver does not reload by itself.
        disconnect(m_driver, nullptr, this, nullptr);
    }
    m_driver = driver;
    if (driver) {
        connect(driver, &ReconciliationDriver::participantsChanged, this,
                &ParticipantListModel::reload);
    }
    emit reconciliationDriverChanged();
}

int ParticipantListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

Participant* ParticipantListModel::participantAt(int row) const {
    // Any row out of range, negative ones included, gives null, which data() and QML callers test
    // for.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

QVariant ParticipantListModel::data(const QModelIndex& index, int role) const {
    const Participant* participant = participantAt(index.row());
    // An invalid index has row -1, so participantAt already gives null for it.
    if (!index.isValid() || !participant) {
        return {};
    }
    switch (role) {
    case ParticipantRole:
        return QVariant::fromValue(m_rows.at(index.row()));
    case Qt::DisplayRole:
    case NameRole:
        return outsideText::shownLine(participant->name());
    case CodeRole: {
        const std::optional<QString> code = participant->participantCode();
        return code ? QVariant(outsideText::shownLine(*code)) : QVariant();
    }
    case DisplayCodeRole:
        return outsideText::shownLine(participant->displayCode());
    case PhaseRole:
        return phase::rawValue(participant->phase());
    case DeviceIdRole:
        return participant->deviceIDValue();
    case PictureRole:
        // Decoded once for every view, at a view's size.
        return decodedPictures::forView(participant->pictureData().value_or(QByteArray()));
    case EmojiRole:
        return outsideText::firstCharacter(participant->emoji().value_or(QString()));
    case ColorRole:
        return participant->color();
    case LatestCompletedRole:
        return participant->latestCompletedQuestionnaireNumber();
    case PendingSlotRole: {
        const auto slot = participant->pendingQuestionnaireSlot();
        // No pending slot gives an empty string rather than an undefined value.
        return slot ? questionnaireSlot::rawValue(*slot) : QString();
    }
    }
    return {};
}

QHash<int, QByteArray> ParticipantListModel::roleNames() const {
    return {
        {ParticipantRole, "participant"},
        {NameRole, "name"},
        {CodeRole, "code"},
        {DisplayCodeRole, "displayCode"},
        {PhaseRole, "phase"},
        {DeviceIdRole, "deviceId"},
        {PictureRole, "picture"},
        {EmojiRole, "emoji"},
        {ColorRole, "color"},
        {LatestCompletedRole, "latestCompletedQuestionnaireNumber"},
        {PendingSlotRole, "pendingQuestionnaireSlot"},
    };
}

void ParticipantListModel::announce(Participant* participant, const QList<int>& roles) {
    // The row is looked up when the signal fires because insertions and removals shift rows; a
    // participant no longer in the model gives -1 and is ignored.
    const qsizetype row = m_rows.indexOf(participant);
    if (row >= 0) {
        const QModelIndex at = index(int(row));
        emit dataChanged(at, at, roles);
    }
}

void ParticipantListModel::follow(Participant* participant) {
    // The participant is the sender and this model the context, so the connections also end when
    // either object is destroyed.
    const auto on = [this, participant](auto signal, QList<int> roles) {
        connect(participant, signal, this,
                [this, participant, roles] { announce(participant, roles); });
    };
    on(&Participant::nameChanged, {NameRole, Qt::DisplayRole});
    on(&Participant::participantCodeChanged, {CodeRole});
    on(&Participant::displayCodeChanged, {DisplayCodeRole});
    on(&Participant::currentPhaseChanged, {PhaseRole});
    on(&Participant::deviceIDChanged, {DeviceIdRole});
    on(&Participant::pictureDataChanged, {PictureRole});
    on(&Participant::emojiChanged, {EmojiRole});
    on(&Participant::colorChanged, {ColorRole});
    // What the progress is worked out from: the latest slot Korvix reports for a participant
    // linked to it (a device or a code), else the linked answer sets, and the phase; and which
    // of the linked sets Korvix has not taken.
    const QList<int> progress{LatestCompletedRole, PendingSlotRole};
    // deviceIDChanged, participantCodeChanged and currentPhaseChanged are also connected above, so
    // one such change emits two dataChanged signals for the same row with different roles.
    for (const auto signal :
         {&Participant::latestKorvixQuestionnaireSlotRawChanged, &Participant::deviceIDChanged,
          &Participant::participantCodeChanged, &Participant::currentPhaseChanged,
          &Participant::questionnaire1Changed, &Participant::questionnaire2Changed,
          &Participant::questionnaire3Changed, &Participant::questionnaire4Changed,
          &Participant::unsentQuestionnairesChanged}) {
        on(signal, progress);
    }
}

void ParticipantListModel::resetTo(const QList<Participant*>& participants) {
    // Views drop every index on a reset; the old rows are disconnected before the swap, and a
    // participant that is also in the new list is reconnected by follow.
    beginResetModel();
    for (Participant* participant : std::as_const(m_rows)) {
        disconnect(participant, nullptr, this, nullptr);
    }
    m_rows = participants;
    for (Participant* participant : participants) {
        follow(participant);
    }
    endResetModel();
    // Emitted even when the number of rows is unchanged.
    emit countChanged();
}

void ParticipantListModel::reload() {
    const QList<Participant*> current =
        m_context ? m_context->fetchAll<Participant>() : QList<Participant*>();
    // Compared at the end, so countChanged fires only on a net change: one row removed and one
    // inserted gives no signal.
    const int before = count();
    const QSet<Participant*> currentSet(current.cbegin(), current.cend());
    // Walks from the end so a removal does not shift the indices of rows still to be checked.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        if (!currentSet.contains(m_rows.at(row))) {
            beginRemoveRows({}, int(row), int(row));
            disconnect(m_rows.at(row), nullptr, this, nullptr);
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // The store keeps its records in a lasting order, so the rows that stay are in the store's
    // order still; should they not be, the rows start afresh.
    const QSet<Participant*> kept(m_rows.cbegin(), m_rows.cend());
    QList<Participant*> keptInStoreOrder = current;
    keptInStoreOrder.removeIf([&kept](Participant* p) { return !kept.contains(p); });
    // For example, rows [A, B] against the store's [B, A, C] keep [B, A] in store order, which
    // differs from [A, B], so every row is reset.
    if (!std::ranges::equal(keptInStoreOrder, m_rows)) {
        resetTo(current);
        return;
    }
    // The rows are now a subsequence of current in the same order; wherever a row differs from
    // current, or the rows run out, the store's participant is inserted there, so m_rows ends
    // equal to current. For example, rows [A, C] against [A, B, C]: at row 1, C differs from B, so
    // B is inserted; row 2 then matches C.
    for (qsizetype row = 0; row < current.size(); ++row) {
        if (row < m_rows.size() && m_rows.at(row) == current.at(row)) {
            continue;
        }
        beginInsertRows({}, int(row), int(row));
        m_rows.insert(row, current.at(row));
        follow(current.at(row));
        endInsertRows();
    }
    if (count() != before) {
        emit countChanged();
    }
}
