#pragma once

#include "participants/ParticipantListModel.h"
#include "protocol/QuestionnaireSlot.h"

#include <QIdentityProxyModel>
#include <QUuid>
#include <optional>

class Participant;

// The picker's rows: every participant of the store, in the store's order, with what its row
// shows. Besides the roles of ParticipantListModel it has `title` ("<name> (<code>)"),
// `doneCount` (0 to 4, the filled dots), `isAllDone` (all four questionnaires done: the row is
// dimmed and cannot be chosen), `progressText`, `notSentText` (which done questionnaires Korvix
// has not taken; empty when none) and `isSelected`. A row redraws whenever its participant's
// progress or the selection changes.
class ParticipantPickerRows : public QIdentityProxyModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        TitleRole = ParticipantListModel::PendingSlotRole + 100,
        DoneCountRole,
        IsAllDoneRole,
        ProgressTextRole,
        IsSelectedRole,
        NotSentTextRole,
    };
    Q_ENUM(Role)

    // What one row shows.
    struct Row {
        QString title;
        int doneCount = 0;
        bool isAllDone = false;
        std::optional<QuestionnaireSlot> nextSlot;
        QString progressText;
        // "Questionnaire 1 not sent to Korvix"; empty when Korvix has every stored answer set.
        QString notSentText;
    };

    explicit ParticipantPickerRows(ParticipantListModel* participants, QObject* parent = nullptr);

    int count() const { return rowCount(); }
    Participant* participantAt(int row) const;
    static Row rowOf(const Participant& participant);
    // "<name> (<code>)": "Unknown" for an empty name, "?" for no code (an empty code leaves the
    // parentheses empty); the name and the code each cut to what a row can show.
    static QString title(const Participant& participant);
    static QString progressText(bool allDone, std::optional<QuestionnaireSlot> nextSlot,
                                int doneCount);

    // The participant whose row is highlighted; none when absent.
    void setSelectedID(const std::optional<QUuid>& id);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void announceAll();

    std::optional<QUuid> m_selectedID;
};
