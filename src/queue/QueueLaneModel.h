#pragma once

#include "store/Phase.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "store/Participant.h"

// One lane of the queue board: its phase, title and the participants in it in lane order, with
// what the board shows of each card (edit mode, the presentation pulse, hidden while dragged).
// The board hands it a new order only when the order changed, and asks it to refresh the card
// flags when its edit, drag or presentation state changed; rows whose flags stay are left alone.
//
// Roles: `participant`, `isEditing`, `isPresenting`, `isDragged`.
class QueueLaneModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A lane belongs to its board")
    Q_PROPERTY(int phase READ phaseIndex CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QObject* firstParticipant READ firstParticipant NOTIFY countChanged)
public:
    enum Role {
        ParticipantRole = Qt::UserRole + 1,
        IsEditingRole,
        IsPresentingRole,
        IsDraggedRole
    };
    Q_ENUM(Role)

    struct CardFlags {
        bool isEditing = false;
        bool isPresenting = false;
        bool isDragged = false;
        bool operator==(const CardFlags&) const = default;
    };
    using FlagSource = std::function<CardFlags(const Participant&)>;

    QueueLaneModel(Phase phase, FlagSource flags, QObject* parent = nullptr);

    Phase phase() const { return m_phase; }
    int phaseIndex() const { return static_cast<int>(m_phase); }
    QString title() const;
    int count() const { return int(m_participants.size()); }
    const QList<Participant*>& participants() const { return m_participants; }
    Participant* firstParticipant() const {
        return m_participants.isEmpty() ? nullptr : m_participants.first();
    }

    // Takes the lane's participants in order; false (and nothing announced) when it is the same.
    bool setParticipants(const QList<Participant*>& participants);
    // Reads every card's flags again and announces the rows whose flags changed.
    void refreshFlags();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    Phase m_phase;
    FlagSource m_flagSource;
    QList<Participant*> m_participants;
    QList<CardFlags> m_flags;
};
