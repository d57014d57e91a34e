/*
 * Keeps a list model's rows in step with the service's status. Each row holds a device and its
 * participant entry, and data() derives card maps on demand through deviceCards. setStatus
 * compares the new device-id sequence with the old: a different sequence resets the model, while
 * the same sequence replaces only the rows that differ. Each run of consecutive changed rows is
 * announced with a single dataChanged. setKorvixService reconnects the status signals and pulls
 * the current status at once.
 */
#include "settings/DeviceCardModel.h"

#include "settings/DeviceCards.h"

#include <QVariantList>
#include <QVariantMap>
#include <algorithm>

DeviceCardModel::DeviceCardModel(QObject* parent) : QAbstractListModel(parent) {}

void DeviceCardModel::setKorvixService(KorvixServiceInterface* service) {
    if (service == m_service) {
        return;
    }
    if (m_service) {
        // Every connection from the old service to this model is cut, so its later signals no
        // longer reach it.
        disconnect(m_service, nullptr, this, nullptr);
    }
    m_service = service;
    if (m_service) {
        connect(m_service, &KorvixServiceInterface::statusRevisionChanged, this,
                &DeviceCardModel::takeServiceStatus);
        connect(m_service, &KorvixServiceInterface::currentStatusChanged, this,
                &DeviceCardModel::takeServiceStatus);
    }
    // The current status is taken at once; with no service this empties the rows.
    takeServiceStatus();
}

void DeviceCardModel::takeServiceStatus() {
    if (m_service) {
        setStatus(m_service->currentStatus());
    } else {
        setStatus(std::nullopt);
    }
}

void DeviceCardModel::setStatus(const std::optional<KorvixStatusMessage>& status) {
    std::vector<Row> rows;
    const QList<KorvixDevice> devices = deviceCards::sortedDevices(status);
    rows.reserve(std::size_t(devices.size()));
    for (const KorvixDevice& device : devices) {
        rows.push_back(Row{device, deviceCards::participantFor(status, device.deviceId)});
    }
    // Same count and the same ids position by position; the same devices in a new order count as
    // different.
    const bool sameDevices =
        rows.size() == m_rows.size() &&
        std::equal(rows.begin(), rows.end(), m_rows.begin(), [](const Row& a, const Row& b) {
            return a.device.deviceId == b.device.deviceId;
        });
    if (!sameDevices) {
        const int before = count();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        // After a reset, countChanged fires only if the size moved: replacing device 3 by device 4
        // resets without it.
        if (count() != before) {
            emit countChanged();
        }
        return;
    }
    // Consecutive changed rows are announced as one range.
    int first = -1;
    // The loop runs one past the end so that a run reaching the last row is closed. With rows 1
    // and 2 of 4 changed, i=1 opens the run and i=3 emits dataChanged(1, 2).
    for (int i = 0; i <= count(); ++i) {
        // Rows compare whole, device and participant entry, so any changed value marks the row.
        const bool changed = i < count() && !(rows[std::size_t(i)] == m_rows[std::size_t(i)]);
        if (changed) {
            m_rows[std::size_t(i)] = std::move(rows[std::size_t(i)]);
            if (first < 0) {
                first = i;
            }
        } else if (first >= 0) {
            emit dataChanged(index(first), index(i - 1));
            first = -1;
        }
    }
}

int DeviceCardModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant DeviceCardModel::data(const QModelIndex& index, int role) const {
    // An invalid or out-of-range index, or one with a parent, gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = m_rows[std::size_t(index.row())];
    const KorvixDevice& device = row.device;
    // The wearer is worked out on each call, not stored in the row.
    const std::optional<KorvixWearer> wearer = deviceCards::wearerFor(device, row.participant);
    switch (role) {
    case deviceIdRole:
        return device.deviceId;
    case valueRowsRole:
        return deviceCards::valueRowMaps(device, row.participant, wearer);
    case cardRole:
        return deviceCards::cardSummary(device, row.participant, wearer);
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceCardModel::roleNames() const {
    return {{cardRole, "card"}, {valueRowsRole, "valueRows"}, {deviceIdRole, "deviceId"}};
}
