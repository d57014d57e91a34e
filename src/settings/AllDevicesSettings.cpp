/*
 * Backs the All devices settings page from the service's current status, building per-device card
 * maps through the deviceCards helpers. It also keeps an id list in card order that is
 * re-announced only when that order changes. Replacing the service rewires the recording and
 * wearer workflows and the card model, and forwards the service's status signals as
 * devicesChanged, which in turn recomputes the id list. The recording toggle and the study-info
 * resend run as coroutines. They guard `this` with a QPointer and report failures through
 * deviceActionError.
 */
#include "settings/AllDevicesSettings.h"

#include "settings/DeviceCards.h"
#include "store/ModelContext.h"
#include "store/Participant.h"

#include <QVariantMap>
#include <charconv>

namespace {

// The shortest text that reads back as the same float ("18", "17.5").
QString distanceText(float distance) {
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // float, which always fits in 32 chars; written.ptr marks its end, so 17.5f gives "17.5" and
    // 18.0f gives "18".
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, distance);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

} // namespace

AllDevicesSettings::AllDevicesSettings(QObject* parent)
    : ScreenController(parent), m_cardModel(new DeviceCardModel(this)) {
    // Every devicesChanged, including the one sent when the service is replaced, recomputes the id
    // list.
    connect(this, &AllDevicesSettings::devicesChanged, this, &AllDevicesSettings::updateDeviceIds);
}

void AllDevicesSettings::updateDeviceIds() {
    // Only the order of the ids: every status comes through here, and a full card for each of a
    // thousand devices (with its value rows) costs far more than the page needs.
    QVariantList ids;
    if (m_service) {
        for (const KorvixDevice& device : deviceCards::sortedDevices(m_service->currentStatus())) {
            ids.append(device.deviceId);
        }
    }
    // The whole list is compared, so only an added, removed or reordered device re-announces it;
    // value changes alone do not.
    if (ids != m_deviceIds) {
        m_deviceIds = ids;
        emit deviceIdsChanged();
    }
}

// Builds every card and then returns the first whose deviceId matches, so each call costs a full
// card pass.
QVariantMap AllDevicesSettings::card(qint64 deviceId) const {
    for (const QVariant& entry : cards()) {
        if (entry.toMap().value(QStringLiteral("deviceId")).toLongLong() == deviceId) {
            return entry.toMap();
        }
    }
    return {};
}

// The workflows take the new service (possibly null) before anything is connected, so actions
// started afterwards use it.
void AllDevicesSettings::korvixServiceReplaced() {
    m_recording.setKorvixService(m_service);
    m_wearers.setKorvixService(m_service);
    if (m_service) {
        connect(m_service, &KorvixServiceInterface::statusRevisionChanged, this,
                &AllDevicesSettings::devicesChanged);
        connect(m_service, &KorvixServiceInterface::currentStatusChanged, this,
                &AllDevicesSettings::devicesChanged);
    }
    m_cardModel->setKorvixService(m_service);
    // Announced once here so that the page and the id list refresh for the new service even before
    // it sends a status.
    emit devicesChanged();
}

QVariantList AllDevicesSettings::cards() const {
    QVariantList cards;
    if (!m_service) {
        return cards;
    }
    // The status is read once, so the device list and every participant lookup come from the same
    // snapshot.
    const std::optional<KorvixStatusMessage>& status = m_service->currentStatus();
    for (const KorvixDevice& device : deviceCards::sortedDevices(status)) {
        const std::optional<KorvixParticipant> participant =
            deviceCards::participantFor(status, device.deviceId);
        const std::optional<KorvixWearer> wearer = deviceCards::wearerFor(device, participant);
        QVariantMap card = deviceCards::cardSummary(device, participant, wearer);
        card.insert(QStringLiteral("valueRows"),
                    deviceCards::valueRowMaps(device, participant, wearer));
        cards.append(card);
    }
    return cards;
}

void AllDevicesSettings::setDeviceActionError(const QString& error) {
    // An equal error is not re-announced, so setting the same text twice does not raise a second
    // notification.
    if (m_deviceActionError == error) {
        return;
    }
    m_deviceActionError = error;
    emit deviceActionErrorChanged();
}

std::optional<KorvixDevice> AllDevicesSettings::deviceWithId(qint64 deviceId) const {
    // With no service or no status there is no device; otherwise the first device with this id in
    // the status order is returned.
    if (!m_service || !m_service->currentStatus()) {
        return std::nullopt;
    }
    for (const KorvixDevice& device : m_service->currentStatus()->devices) {
        if (device.deviceId == deviceId) {
            return device;
        }
    }
    return std::nullopt;
}

QCoro::Task<> AllDevicesSettings::refreshDevices() {
    if (!m_service) {
        co_return;
    }
    const QPointer<AllDevicesSettings> self(this);
    // The flag is raised and announced before the await and lowered only if this object still
    // exists afterwards.
    m_isRefreshing = true;
    emit isRefreshingChanged();
    const QPointer<KorvixServiceInterface> service = m_service;
    co_await service->requestStatusRefresh();
    if (self) {
        m_isRefreshing = false;
        emit isRefreshingChanged();
    }
}

void AllDevicesSettings::toggleRecording(qint64 deviceId) {
    // An id missing from the current status does nothing, and the returned task is not awaited.
    if (const std::optional<KorvixDevice> device = deviceWithId(deviceId)) {
        toggleRecording(*device);
    }
}

QCoro::Task<> AllDevicesSettings::toggleRecording(KorvixDevice device) {
    if (!m_service) {
        co_return;
    }
    // Start or stop is decided from the device as passed in, that is, as the card showed it, not
    // from a fresh status.
    const bool start = !deviceCards::isRecording(device);
    const QPointer<AllDevicesSettings> self(this);
    RecordingOutcome outcome;
    if (start) {
        outcome = co_await m_recording.start(device.deviceId);
    } else {
        outcome = co_await m_recording.stop(device.deviceId);
    }
    // An error is reported only if this object survived the await; a success leaves any earlier
    // error in place.
    if (self && !outcome.succeeded()) {
        setDeviceActionError(start ? QStringLiteral("Couldn't start recording. Try again.")
                                   : QStringLiteral("Couldn't stop recording. Try again."));
    }
}

void AllDevicesSettings::resendStudyInfo(qint64 deviceId) {
    if (const std::optional<KorvixDevice> device = deviceWithId(deviceId)) {
        resendStudyInfo(*device);
    }
}

float AllDevicesSettings::electrodeDistanceFor(const KorvixDevice& device) const {
    // The wearer record's own distance wins outright; the local lookup below runs only without it.
    if (device.wearer && device.wearer->electrodeDistanceCm) {
        return float(*device.wearer->electrodeDistanceCm);
    }
    if (m_context) {
        const QString wearerId =
            device.wearer ? device.wearer->wearerId.value_or(QString()).trimmed() : QString();
        // A wearer id that is not a UUID gives a null QUuid, so only the participant code can
        // match it, and an empty id matches no one.
        const QUuid wearerUuid = QUuid::fromString(wearerId);
        Participant* onDevice = nullptr;
        for (Participant* participant : m_context->fetchAll<Participant>()) {
            const bool isWearer =
                !wearerId.isEmpty() &&
                ((!wearerUuid.isNull() && participant->id() == wearerUuid) ||
                 participant->participantCode().value_or(QString()).trimmed() == wearerId);
            // The first participant who is the wearer and has a distance returns at once. One
            // merely on the device is only remembered, so a wearer found later in the list still
            // wins: with participant A on the device at 16 and participant B coded as the wearer
            // at 20, the result is 20.
            if (isWearer && participant->electrodeDistanceCm()) {
                return float(*participant->electrodeDistanceCm());
            }
            if (!onDevice && participant->deviceID() == device.deviceId &&
                participant->electrodeDistanceCm()) {
                onDevice = participant;
            }
        }
        if (onDevice) {
            return float(*onDevice->electrodeDistanceCm());
        }
    }
    return defaultElectrodeDistanceCm;
}

QCoro::Task<> AllDevicesSettings::resendStudyInfo(KorvixDevice device) {
    if (!m_service) {
        co_return;
    }
    const QString name = device.wearer ? device.wearer->wearerName.trimmed() : QString();
    const QString code =
        device.wearer ? device.wearer->wearerId.value_or(QString()).trimmed() : QString();
    // Both the trimmed name and the trimmed code must be non-empty; the code check also guarantees
    // that the wearer and its id exist for the dereference below.
    if (name.isEmpty() || code.isEmpty()) {
        setDeviceActionError(QStringLiteral("Missing wearer name or code for resend."));
        co_return;
    }
    // The wearer's own distance: resending must not overwrite what Korvix holds for them.
    const float distance = electrodeDistanceFor(device);
    WearerUpdate update;
    update.deviceId = device.deviceId;
    // The code goes out untrimmed as the participant code but trimmed as the participant id.
    update.participantCode = *device.wearer->wearerId;
    update.wearerName = name;
    update.queuePosition = device.wearer->queuePosition;
    update.participantId = code;
    update.electrodeDistanceCm = distance;
    // The distance goes both as a number and as its shortest text, for example 18 becomes "18".
    update.studyInfo = StudyInfoInput{std::nullopt, distanceText(distance)};
    const QPointer<AllDevicesSettings> self(this);
    const WearerUpdateResult result = co_await m_wearers.resend(std::move(update));
    if (self && !result.didSucceed) {
        setDeviceActionError(QStringLiteral("Couldn't resend study info. Try again."));
    }
}
