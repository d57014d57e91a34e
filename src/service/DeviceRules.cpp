/*
 * Functions of a Korvix status message and a local participant reference. They decide which
 * devices are free and in what display order, which participant record on a device is the local
 * one, whether a start may be sent, and which ids and metadata a wearer update carries. Identities
 * on both sides go through `normalizedIdentities`, so they compare trimmed and lower-cased.
 * `hostParticipant` feeds both `recordingAvailability` and `questionnaireState`. Nothing keeps
 * state between calls.
 */
#include "service/DeviceRules.h"

#include "protocol/KorvixWearer.h"
#include "store/Answer.h"
#include "store/Phase.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace deviceRules {

namespace {

const QString noStatusText =
    QStringLiteral("Korvix status is unavailable. Reconnect to Korvix and try again.");
const QString startPendingText = QStringLiteral(
    "Start command did not reach the device. Check the device is online and try again.");
const QString deviceMissingText = QStringLiteral(
    "Korvix does not currently report this device. Make sure it is powered on and connected.");
const QString deviceStaleText = QStringLiteral("The device is offline or out of range.");
const QString storageText =
    QStringLiteral("The device storage is not healthy, so Korvix will not start recording.");
const QString noReadinessText =
    QStringLiteral("Korvix has not returned recording readiness for this participant. Sync "
                   "participant details and verify Study Info in Korvix.");

// A refusal: neither recording nor startable, with its reason and, where the caller has one, the
// readiness to show beside it.
RecordingAvailability blocked(QString text,
                              std::optional<KorvixStudyInfoReadiness> readiness = std::nullopt) {
    return RecordingAvailability{false, false, std::move(text), std::move(readiness)};
}

// A wearer is blank when it is absent, or when both its name and its id trim to empty; a
// whitespace-only name with no id counts as blank.
bool isBlank(const std::optional<KorvixWearer>& wearer) {
    return !wearer || (wearer->wearerName.trimmed().isEmpty() &&
                       wearer->wearerId.value_or(QString()).trimmed().isEmpty());
}

// The shortest text that reads back as the same float, with ".0" after a whole number.
QString floatText(float value) {
    // `to_chars` without a format gives the shortest text that round-trips. 2.5f gives "2.5", and
    // 3.0f gives "3", which gains ".0" below. 1e20f stays "1e+20". 64 characters hold any float.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e')) {
        text += QStringLiteral(".0");
    }
    return text;
}

// The longest identity compared. Ids and codes are short (a UUID takes 36 characters); anyone on
// the LAN can make Korvix report a megabyte as a code, and lower-casing it for every look at the
// status (the status sheet takes many) held the screen for seconds.
constexpr qsizetype maxIdentityLength = 256;

// The identities Korvix may know a participant by, trimmed and lower-cased; empty ones and those
// longer than `maxIdentityLength` dropped.
QStringList normalizedIdentities(std::initializer_list<std::optional<QString>> values) {
    QStringList out;
    for (const std::optional<QString>& value : values) {
        // Length is checked before trimming, so a 257-character value is dropped even if trimming
        // would bring it to 256 or fewer.
        if (!value || value->size() > maxIdentityLength) {
            continue;
        }
        QString text = value->trimmed().toLower();
        if (!text.isEmpty()) {
            out.append(std::move(text));
        }
    }
    return out;
}

bool matchesIdentity(const KorvixParticipant& participant, const QStringList& identifiers) {
    if (!participant.wearer) {
        return false;
    }
    const KorvixWearer& wearer = *participant.wearer;
    // Every id field and metadata key Korvix may hold, including the keys `participantMetadata`
    // writes, so a participant registered through this service matches by any of them.
    const QStringList known = normalizedIdentities({
        wearer.wearerId,
        wearer.studyId,
        wearer.participantUid,
        wearer.metadataValue(u"participant_id"),
        wearer.metadataValue(u"participant_code"),
        wearer.metadataValue(u"participantId"),
        wearer.metadataValue(u"participantCode"),
        wearer.metadataValue(u"vantaline_participant_uuid"),
    });
    // One shared identity is enough. The caller's list holds at most two entries, so `contains` is
    // a short linear scan.
    return std::any_of(known.begin(), known.end(),
                       [&identifiers](const QString& id) { return identifiers.contains(id); });
}

} // namespace

// Works in two passes: it collects the device ids any participant holds, then keeps the devices
// that are neither held nor worn.
QList<KorvixDevice> availableDevices(const KorvixStatusMessage& status) {
    QSet<qint64> taken;
    const QList<KorvixParticipant> noParticipants;
    for (const KorvixParticipant& participant :
         status.participants ? *status.participants : noParticipants) {
        // Only a participant still in onboarding with nobody wearing the device lets it go.
        const std::optional<Phase> phase = phase::fromKorvixStage(participant.stage);
        // A stage that `fromKorvixStage` cannot map keeps the device taken, as does an onboarding
        // participant with a name or an id.
        const bool releases = phase && *phase == Phase::onboarding && isBlank(participant.wearer);
        if (!releases) {
            taken.insert(participant.deviceId);
        }
    }
    QList<KorvixDevice> free;
    for (const KorvixDevice& device : status.devices) {
        // A device that reports its own wearer stays out even when no participant holds it.
        if (!taken.contains(device.deviceId) && isBlank(device.wearer)) {
            free.append(device);
        }
    }
    sortDevicesForDisplay(free);
    return free;
}

void sortDevicesForDisplay(QList<KorvixDevice>& devices) {
    // As a person orders names: "Device 9" before "Device 10", letter case aside. Qt compares
    // plainly under the C locale (a container's usual one), so that one collates as English.
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each display name is computed once, not on every comparison; the devices are moved into the
    // pairs and back out.
    QList<std::pair<QString, KorvixDevice>> named;
    named.reserve(devices.size());
    for (KorvixDevice& device : devices) {
        named.append({device.displayName(), std::move(device)});
    }
    // Byte-equal names fall back to the device id, so their order does not depend on the input.
    // Names differing only in case compare equal in the collator, and `stable_sort` keeps their
    // input order.
    std::stable_sort(named.begin(), named.end(), [&collator](const auto& a, const auto& b) {
        if (a.first == b.first) {
            return a.second.deviceId < b.second.deviceId;
        }
        return collator.compare(a.first, b.first) < 0;
    });
    // The list is cleared, which drops the moved-from entries before the sorted ones are moved
    // back.
    devices.clear();
    for (auto& [name, device] : named) {
        devices.append(std::move(device));
    }
}

QString resolveParticipantCode(const ParticipantReference& participant,
                               const std::optional<JSONValueMap>& metadata) {
    // A study code wins only when it is non-blank after trimming; "  " falls through to the
    // metadata.
    if (participant.participantCode) {
        const QString trimmed = participant.participantCode->trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    if (metadata && !metadata->isEmpty()) {
        // Keys are tried in this order, and only string values count, so a numeric
        // `participant_id` is skipped.
        for (const char* key :
             {"participant_id", "participant_code", "participantId", "participantCode"}) {
            const auto value = metadata->constFind(QString::fromLatin1(key));
            if (value == metadata->constEnd() || value->kind() != JSONValue::Kind::String) {
                continue;
            }
            const QString trimmed = value->stringValue().trimmed();
            if (!trimmed.isEmpty()) {
                return trimmed;
            }
        }
    }
    // The last resort, which may itself be empty.
    return participant.participantId.trimmed();
}

JSONValueMap participantMetadata(const std::optional<JSONValueMap>& base,
                                 const QString& participantId,
                                 const ParticipantReference& participant,
                                 std::optional<float> electrodeDistanceCm) {
    // Keys from `base` survive unless they are set below; `participant_id` and `participant_code`
    // always override theirs.
    JSONValueMap metadata = base.value_or(JSONValueMap());
    metadata.insert(QStringLiteral("participant_id"), JSONValue::string(participantId));
    const QString trimmedCode = participant.participantCode.value_or(QString()).trimmed();
    // With no code, or a blank one, the code repeats the id sent: id "P7" with code "  " gives
    // `participant_code` "P7".
    metadata.insert(QStringLiteral("participant_code"),
                    JSONValue::string(trimmedCode.isEmpty() ? participantId : trimmedCode));
    // The caller's identifier is recorded separately only when it differs from the id sent, for
    // example when the study code was sent instead.
    if (participant.participantId != participantId) {
        metadata.insert(QStringLiteral("vantaline_participant_uuid"),
                        JSONValue::string(participant.participantId));
    }
    if (electrodeDistanceCm) {
        metadata.insert(QStringLiteral("electrode_distance_cm"),
                        JSONValue::string(floatText(*electrodeDistanceCm)));
    }
    return metadata;
}

std::optional<KorvixParticipant> hostParticipant(const KorvixStatusMessage& status, qint64 deviceId,
                                                 const ParticipantReference& participant,
                                                 bool fallbackToFirst) {
    if (!status.participants) {
        return std::nullopt;
    }
    // Pointers into `status.participants`, which this function does not change while it runs.
    QList<const KorvixParticipant*> candidates;
    for (const KorvixParticipant& candidate : *status.participants) {
        if (candidate.deviceId == deviceId) {
            candidates.append(&candidate);
        }
    }
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    const QStringList identifiers =
        normalizedIdentities({participant.participantId, participant.participantCode});
    // With no usable local identity, matching is skipped, and only the fallback can give a result.
    if (!identifiers.isEmpty()) {
        for (const KorvixParticipant* candidate : candidates) {
            if (matchesIdentity(*candidate, identifiers)) {
                // The first matching participant, in status order, wins.
                return *candidate;
            }
        }
    }
    if (fallbackToFirst) {
        // The fallback takes the device's first participant in status order, whether or not it
        // matches.
        return *candidates.first();
    }
    return std::nullopt;
}

RecordingAvailability recordingAvailability(const std::optional<KorvixStatusMessage>& status,
                                            qint64 deviceId,
                                            const ParticipantReference& participant) {
    if (!status) {
        return blocked(noStatusText);
    }
    // The first device with the id is used; later duplicates are ignored.
    const KorvixDevice* device = nullptr;
    for (const KorvixDevice& candidate : status->devices) {
        if (candidate.deviceId == deviceId) {
            device = &candidate;
            break;
        }
    }
    const std::optional<KorvixParticipant> host =
        hostParticipant(*status, deviceId, participant, true);

    // Readiness comes from the host record, then the host's wearer, then the device's wearer; the
    // device's wearer is read only when the host gives none, and it may itself have none.
    std::optional<KorvixStudyInfoReadiness> readiness;
    if (host && host->studyInfoReadiness) {
        readiness = host->studyInfoReadiness;
    } else if (host && host->wearer && host->wearer->studyInfoReadiness) {
        readiness = host->wearer->studyInfoReadiness;
    } else if (device && device->wearer) {
        readiness = device->wearer->studyInfoReadiness;
    }

    // Recording is judged before the device's health. A device that is acquiring, or whose start
    // intent Korvix confirmed, reports recording even when it is stale or its storage is
    // unhealthy. A start intent still pending is refused with its own text.
    if (device && device->recordingStatus) {
        const KorvixRecordingStatus& recording = *device->recordingStatus;
        const bool intendsStart = recording.intent == QStringLiteral("start");
        const auto agreed = [&recording](RecordingAgreement::Verdict verdict) {
            return recording.agreement && recording.agreement->verdict() == verdict;
        };
        if (recording.acquiring ||
            (intendsStart && agreed(RecordingAgreement::Verdict::confirmed))) {
            return RecordingAvailability{true, false, std::nullopt, readiness};
        }
        if (intendsStart && agreed(RecordingAgreement::Verdict::pending)) {
            return blocked(startPendingText, readiness);
        }
    }
    // The recording checks above need a device, so a missing one is reported only once they are
    // passed, and without readiness.
    if (!device) {
        return blocked(deviceMissingText);
    }
    if (device->recordingStatus) {
        if (device->recordingStatus->stale) {
            return blocked(deviceStaleText, readiness);
        }
        if (!device->recordingStatus->sdOk) {
            return blocked(storageText, readiness);
        }
    }
    // A device that is present, fresh and healthy is still refused when no readiness was found on
    // any of the three records.
    if (!readiness) {
        return blocked(noReadinessText);
    }
    // The readiness's own verdict is the screens' to show; it does not block the start here.
    return RecordingAvailability{false, true, std::nullopt, readiness};
}

KorvixServiceInterface::QuestionnaireState
questionnaireState(const KorvixStatusMessage& status, qint64 deviceId,
                   const ParticipantReference& participant) {
    // Only the local participant's own record counts, never another one on the device.
    const std::optional<KorvixParticipant> host =
        hostParticipant(status, deviceId, participant, false);
    if (!host) {
        return {};
    }
    // A progress record, when present, replaces the plain questionnaire record; the status comes
    // from the host either way.
    return {host->questionnaireProgress ? host->questionnaireProgress : host->questionnaire,
            host->questionnaireStatus};
}

// Normalizing first makes a precomposed "é" and an "e" followed by a combining accent order alike.
// UCS-4 compares characters outside the basic plane by code point rather than by UTF-16 unit, so
// uppercase letters sort before lowercase ones.
bool answerOrder(const Answer& a, const Answer& b) {
    // Character by character in the canonical composed form: "a10" before "a2".
    const QList<uint> left = a.id().normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.id().normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace deviceRules
