#pragma once

#include "protocol/KorvixDevice.h"
#include "protocol/KorvixParticipant.h"
#include "protocol/KorvixStatusMessage.h"
#include "protocol/KorvixWearer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// What the "All devices" section shows of Korvix's status: one card per device, its chips, the
// wearer and phase, and the full list of its values. Pure functions of the status.
namespace deviceCards {

// The status's devices (none without a status), by display name in natural order: letter case
// ignored and digit runs compared by value, so "Device 2" comes before "Device 10"; devices
// whose names compare equal keep the document's order.
QList<KorvixDevice> sortedDevices(const std::optional<KorvixStatusMessage>& status);
// -1, 0 or 1 as `a` sorts before, with or after `b` in that order.
int compareNaturally(const QString& a, const QString& b);

// The first participant entry of the status on the device.
std::optional<KorvixParticipant> participantFor(const std::optional<KorvixStatusMessage>& status,
                                                qint64 deviceId);
// The participant's wearer when it has one, else the device's own.
std::optional<KorvixWearer> wearerFor(const KorvixDevice& device,
                                      const std::optional<KorvixParticipant>& participant);

// A recording status that is not stale and whose status contains "online" (any case).
bool isOnline(const KorvixDevice& device);
bool isRecording(const KorvixDevice& device);
// The wearer's trimmed name; empty without a wearer.
QString wearerName(const std::optional<KorvixWearer>& wearer);
// "Unassigned" without a wearer name, else the participant's stage, else the device's phase
// word, else "Unknown"; host words as they come.
QString phaseText(const KorvixDevice& device, const std::optional<KorvixParticipant>& participant,
                  const QString& wearerName);

// Chip colours, as the theme names them.
QString batteryColour(std::optional<qint64> battery); // green ≥ 60, orange ≥ 25, red, secondary
QString qualityColour(std::optional<qint64> quality); // green ≥ 75, orange ≥ 45, red, secondary
QString percentText(std::optional<qint64> percent);   // "87%", or "Unknown"

struct ValueRow {
    QString label;
    QString value;
    bool operator==(const ValueRow&) const = default;
};

// An instant (ms since 1970) as the value rows show it: the short date and the time with
// seconds, in the tablet's locale and time zone.
QString formattedInstant(qint64 ms);
// "Yes" when the device is online and reports a heart rate, a signal quality or acquiring.
QString sendingDataText(const KorvixDevice& device);
// Every value Korvix holds for the device, its participant entry and its wearer, in 21 rows,
// then one row per metadata key of the wearer in plain text order.
QList<ValueRow> deviceValueRows(const KorvixDevice& device,
                                const std::optional<KorvixParticipant>& participant,
                                const std::optional<KorvixWearer>& wearer);

// The value rows as QML reads them: a list of {label, value}, each text cut to what a row can show
// (outsideText).
QVariantList valueRowMaps(const KorvixDevice& device,
                          const std::optional<KorvixParticipant>& participant,
                          const std::optional<KorvixWearer>& wearer);

// A card's head as QML reads it: the device's id, name, state, battery, quality, wearer and phase;
// the host's texts cut to what the card can show (outsideText).
QVariantMap cardSummary(const KorvixDevice& device,
                        const std::optional<KorvixParticipant>& participant,
                        const std::optional<KorvixWearer>& wearer);

} // namespace deviceCards
