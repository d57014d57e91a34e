#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "store/Participant.h"

// What a participant card shows of its participant, following the record as it changes: the
// name ("?" when empty), the code ("unknown id" when none), the study-information badge (label
// and colour name: "red", "gray", "blue", "green" or "orange"; none for an unknown word), the
// picture (decoded at a view's size, shared with every view of it), the emoji (its first
// character), and the accessibility texts of the badge and the delete control. The name and the
// code are cut to what a card can show (outsideText): the record keeps them whole.
class ParticipantCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The participant (a store record, which QML knows as an object).
    Q_PROPERTY(QObject* participant READ participant WRITE setParticipantObject NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString codeText READ codeText NOTIFY changed)
    Q_PROPERTY(bool hasBadge READ hasBadge NOTIFY changed)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY changed)
    Q_PROPERTY(QString badgeColorName READ badgeColorName NOTIFY changed)
    Q_PROPERTY(QString badgeAccessibleName READ badgeAccessibleName NOTIFY changed)
    Q_PROPERTY(QString deleteAccessibleName READ deleteAccessibleName NOTIFY changed)
    Q_PROPERTY(QVariant picture READ picture NOTIFY pictureChanged)
    Q_PROPERTY(QString emoji READ emoji NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
public:
    explicit ParticipantCardController(QObject* parent = nullptr);

    Participant* participant() const { return m_participant; }
    void setParticipant(Participant* participant);
    void setParticipantObject(QObject* participant) {
        setParticipant(qobject_cast<Participant*>(participant));
    }

    QString displayName() const;
    QString codeText() const;
    bool hasBadge() const { return !badgeLabel().isEmpty(); }
    QString badgeLabel() const;
    QString badgeColorName() const;
    QString badgeAccessibleName() const;
    QString deleteAccessibleName() const;
    QVariant picture() const { return m_picture.isNull() ? QVariant() : QVariant(m_picture); }
    QString emoji() const;
    QColor color() const;

    // The parts of a card, for any participant values.
    static QString displayName(const QString& name);
    static QString codeText(const std::optional<QString>& participantCode);
    struct Badge {
        QString label;
        QString colorName;
        bool operator==(const Badge&) const = default;
    };
    static std::optional<Badge> badge(const std::optional<QString>& provisioningStatusRaw);

signals:
    void changed();
    void pictureChanged();

private:
    void decodePicture();

    QPointer<Participant> m_participant;
    QImage m_picture;
};
