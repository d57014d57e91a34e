#pragma once

#include "participants/ReconciliationDriver.h"
#include "store/ModelContext.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Participant;

// The store's participants as a list for QML views, in the store's order. A row redraws when a
// property it shows changes. Rows come and go when `reload()` finds the store's participants
// changed; it runs when the model is given its context and after every pass or advance of the
// reconciliation driver it is given, and screens call it after they insert or delete one.
//
// Roles: `participant` (the record), `name`, `code` (the participant code, undefined when there
// is none), `displayCode`, `phase` (the stored phase text), `deviceId` (undefined when there is
// none), `picture` (decoded at a view's size once and shared by every view; a null image when
// there is none or it does not decode), `emoji` (its first character; empty when there is none),
// `color`, and the questionnaire progress: `latestCompletedQuestionnaireNumber` (0 to 4) and
// `pendingQuestionnaireSlot` (the slot's raw text, empty when none is due). The name and the codes
// are cut to what a view can show (outsideText); the record keeps them whole.
class ParticipantListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModelContext* modelContext READ modelContext WRITE setModelContext NOTIFY
                   modelContextChanged)
    Q_PROPERTY(ReconciliationDriver* reconciliationDriver READ reconciliationDriver WRITE
                   setReconciliationDriver NOTIFY reconciliationDriverChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ParticipantRole = Qt::UserRole + 1,
        NameRole,
        CodeRole,
        DisplayCodeRole,
        PhaseRole,
        DeviceIdRole,
        PictureRole,
        EmojiRole,
        ColorRole,
        LatestCompletedRole,
        PendingSlotRole,
    };
    Q_ENUM(Role)

    explicit ParticipantListModel(QObject* parent = nullptr);

    ModelContext* modelContext() const { return m_context; }
    void setModelContext(ModelContext* context);
    ReconciliationDriver* reconciliationDriver() const { return m_driver; }
    void setReconciliationDriver(ReconciliationDriver* driver);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Participant* participantAt(int row) const;
    // Brings the rows in line with the store's participants: rows of participants gone are
    // removed and new ones inserted where the store has them; rows that stay keep their place.
    Q_INVOKABLE void reload();

signals:
    void modelContextChanged();
    void reconciliationDriverChanged();
    void countChanged();

private:
    void follow(Participant* participant);
    void announce(Participant* participant, const QList<int>& roles);
    void resetTo(const QList<Participant*>& participants);

    QPointer<ModelContext> m_context;
    QPointer<ReconciliationDriver> m_driver;
    QList<Participant*> m_rows;
};
