#pragma once

#include "protocol/KorvixDevice.h"
#include "protocol/KorvixParticipant.h"
#include "protocol/KorvixStatusMessage.h"
#include "service/KorvixServiceInterface.h"

#include <QAbstractListModel>
#include <QPointer>
#include <optional>
#include <vector>

// The All devices page's cards as a list model: one row per device of Korvix's current status,
// by name in natural order (deviceCards::sortedDevices). A new status changes the rows whose
// device or participant entry changed, in place, so that a view redraws only those and keeps its
// delegates; only a device that comes, goes or moves in the order rebuilds the rows. A row's
// texts are worked out when a view asks for them, and its value rows only when the card shows
// them.
// AllDevicesSettings holds one for the page (`cardModel`).
class DeviceCardModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        // The card as AllDevicesSettings::card gives it, without its value rows: deviceId, name,
        // online, battery and quality texts and colours, wearerName, phaseText, isRecording.
        cardRole = Qt::UserRole + 1,
        // The card's value rows (label, value).
        valueRowsRole,
        deviceIdRole,
    };

    explicit DeviceCardModel(QObject* parent = nullptr);

    // Follows the service's status from now on (none: no rows).
    void setKorvixService(KorvixServiceInterface* service);

    // Takes a status: rows change in place where the same devices stay in the same order.
    void setStatus(const std::optional<KorvixStatusMessage>& status);

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Row {
        KorvixDevice device;
        std::optional<KorvixParticipant> participant;
        bool operator==(const Row&) const = default;
    };
    void takeServiceStatus();

    QPointer<KorvixServiceInterface> m_service;
    std::vector<Row> m_rows;
};
