/*
 * Adds the picker's roles to the participant list without changing its rows: each row maps
 * one-to-one to the source's row, and the extra roles are worked out from the row's Participant on
 * every read through rowOf, with nothing cached. The selected participant is kept here only as an
 * id and compared in data(). Two paths make rows redraw. Changes in the source come back as an
 * all-roles change. setSelectedID announces IsSelectedRole over every row. The source's
 * countChanged is passed on as this model's own.
 */
#include "questionnaires/ParticipantPickerRows.h"

#include "platform/OutsideText.h"
#include "store/Participant.h"
#include "workflows/QuestionnaireSubmission.h"

#include <algorithm>

ParticipantPickerRows::ParticipantPickerRows(ParticipantListModel* participants, QObject* parent)
    : QIdentityProxyModel(parent) {
    setSourceModel(participants);
    // A row's picker roles are worked out from several of the participant's values: whatever
    // of it changes, the whole row redraws.
    connect(participants, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                // An empty role list already reaches views as "all roles" through the identity
                // proxy. A list that names only source roles would leave the picker roles stale,
                // so it is sent again with no roles.
                if (!roles.isEmpty()) {
                    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight));
                }
            });
    connect(participants, &ParticipantListModel::countChanged, this,
            &ParticipantPickerRows::countChanged);
}

Participant* ParticipantPickerRows::participantAt(int row) const {
    // Relies on the source being the ParticipantListModel set in the constructor.
    return qobject_cast<ParticipantListModel*>(sourceModel())->participantAt(row);
}

QString ParticipantPickerRows::title(const Participant& participant) {
    // Each cut on its own, so that a huge name leaves the code in view.
    const QString name = participant.name().isEmpty() ? QStringLiteral("Unknown")
                                                      : outsideText::shownLine(participant.name());
    // For example, the name "Ada" with no code gives "Ada (?)".
    return name + QStringLiteral(" (") +
           outsideText::shownLine(participant.participantCode().value_or(QStringLiteral("?"))) +
           QLatin1Char(')');
}

QString ParticipantPickerRows::progressText(bool allDone, std::optional<QuestionnaireSlot> nextSlot,
                                            int doneCount) {
    if (allDone) {
        return QStringLiteral("All questionnaires done");
    }
    if (!nextSlot) {
        // Reached when not all are done and no slot is pending. For example, doneCount 2 gives "2
        // of 4 questionnaires done".
        return QString::number(doneCount) + QStringLiteral(" of 4 questionnaires done");
    }
    return QStringLiteral("Next: ") + questionnaireSlot::title(*nextSlot);
}

ParticipantPickerRows::Row ParticipantPickerRows::rowOf(const Participant& participant) {
    Row row;
    // A latest number of 4 or more counts as all done. doneCount keeps latest within 0 to 4: -1
    // gives 0 and 5 gives 4. With latest 4, progressText is "All questionnaires done" whatever
    // slot is pending.
    const int latest = participant.latestCompletedQuestionnaireNumber();
    row.title = title(participant);
    row.isAllDone = latest > 3;
    row.doneCount = std::clamp(latest, 0, 4);
    row.nextSlot = participant.pendingQuestionnaireSlot();
    row.progressText = progressText(row.isAllDone, row.nextSlot, row.doneCount);
    row.notSentText = QuestionnaireSubmission::notSentText(participant.unsentQuestionnaireSlots());
    return row;
}

void ParticipantPickerRows::setSelectedID(const std::optional<QUuid>& id) {
    // Setting the same id again, or none again, announces nothing.
    if (id != m_selectedID) {
        m_selectedID = id;
        announceAll();
    }
}

void ParticipantPickerRows::announceAll() {
    // On an empty model, index(rowCount() - 1, 0) would be invalid, so nothing is emitted.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {IsSelectedRole});
    }
}

QVariant ParticipantPickerRows::data(const QModelIndex& index, int role) const {
    // The picker roles start 100 above the source's PendingSlotRole, so every lower role is the
    // source's own and passes through unchanged.
    if (role < TitleRole) {
        return QIdentityProxyModel::data(index, role);
    }
    const Participant* participant = index.isValid() ? participantAt(index.row()) : nullptr;
    if (!participant) {
        return {};
    }
    // Answered before rowOf, so a selection redraw over every row does not build whole rows. No
    // selection never equals an id, so every row reads false then.
    if (role == IsSelectedRole) {
        return m_selectedID == participant->id();
    }
    const Row row = rowOf(*participant);
    switch (role) {
    case TitleRole:
        return row.title;
    case DoneCountRole:
        return row.doneCount;
    case IsAllDoneRole:
        return row.isAllDone;
    case ProgressTextRole:
        return row.progressText;
    case NotSentTextRole:
        return row.notSentText;
    }
    return {};
}

QHash<int, QByteArray> ParticipantPickerRows::roleNames() const {
    // The base names are kept so that QML still reaches the source's roles beside these.
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(TitleRole, "title");
    names.insert(DoneCountRole, "doneCount");
    names.insert(IsAllDoneRole, "isAllDone");
    names.insert(ProgressTextRole, "progressText");
    names.insert(IsSelectedRole, "isSelected");
    names.insert(NotSentTextRole, "notSentText");
    return names;
}
