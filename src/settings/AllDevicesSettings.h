#pragma once

#include "participants/ScreenController.h"
#include "protocol/KorvixDevice.h"
#include "service/KorvixServiceInterface.h"
#include "settings/DeviceCardModel.h"
#include "store/ModelContext.h"
#include "workflows/DeviceRecording.h"
#include "workflows/WearerAssignment.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The "All devices" section of the settings card: one card per device of Korvix's current
// status (by name in natural order) with its connection, battery and signal chips, its wearer
// and phase, Start/Stop, "Resend study info" and every value Korvix reports for it. Pull to
// refresh asks for a fresh status. Failures go to `deviceActionError`, which an alert shows.
class AllDevicesSettings : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList devices READ cards NOTIFY devicesChanged)
    // The devices' ids in card order; announced only when that list changes, so that the page
    // keeps its cards (and a button under a finger) while Korvix's values move.
    Q_PROPERTY(QVariantList deviceIds READ deviceIds NOTIFY deviceIdsChanged)
    // The page's cards as a list model whose rows change in place (DeviceCardModel).
    Q_PROPERTY(QObject* cardModel READ cardModel CONSTANT)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(QString deviceActionError READ deviceActionError WRITE setDeviceActionError NOTIFY
                   deviceActionErrorChanged)
public:
    // Sent when neither Korvix's wearer record nor the local participant knows a distance.
    static constexpr float defaultElectrodeDistanceCm = 18;

    explicit AllDevicesSettings(QObject* parent = nullptr);

    // One map per card: deviceId, name, online, battery and quality texts and colours, wearer
    // name, phase text, isRecording and valueRows (label, value).
    QVariantList cards() const;
    QVariantList deviceIds() const { return m_deviceIds; }
    DeviceCardModel* cardModel() const { return m_cardModel; }
    // The card of one device (as in `devices`); empty when the status has no such device.
    Q_INVOKABLE QVariantMap card(qint64 deviceId) const;
    bool isRefreshing() const { return m_isRefreshing; }
    QString deviceActionError() const { return m_deviceActionError; }
    void setDeviceActionError(const QString& error);

    QCoro::Task<> refreshDevices();
    Q_INVOKABLE void startRefresh() { refreshDevices(); }
    // Stops a recording device, starts any other, as the card showed it.
    QCoro::Task<> toggleRecording(KorvixDevice device);
    Q_INVOKABLE void toggleRecording(qint64 deviceId);
    // Sends the device's wearer and study information to Korvix again.
    QCoro::Task<> resendStudyInfo(KorvixDevice device);
    Q_INVOKABLE void resendStudyInfo(qint64 deviceId);

    // The electrode distance to resend for the device's wearer: the wearer record's, else the
    // local participant's (the one with the wearer's id or code, else on the device), else 18.
    float electrodeDistanceFor(const KorvixDevice& device) const;

signals:
    void devicesChanged();
    void deviceIdsChanged();
    void isRefreshingChanged();
    void deviceActionErrorChanged();

private:
    void korvixServiceReplaced() override;
    std::optional<KorvixDevice> deviceWithId(qint64 deviceId) const;
    void updateDeviceIds();

    DeviceRecording m_recording;
    WearerAssignment m_wearers;
    QVariantList m_deviceIds;
    DeviceCardModel* m_cardModel;
    bool m_isRefreshing = false;
    QString m_deviceActionError;
};
