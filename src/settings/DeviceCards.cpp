/*
 * Turns a Korvix status message into what the device cards show: a device list in natural name
 * order, the participant entry and wearer for a device, chip texts and colours, and a full list of
 * labelled value rows. Most functions take a device together with the entry from participantFor
 * and the wearer from wearerFor. Where both the participant and the device hold a value, the
 * participant's copy is usually preferred. The row and card builders turn their results into
 * QVariant maps for QML and pass the host's texts through outsideText::shownLine. Nothing is kept
 * between calls.
 */
#include "settings/DeviceCards.h"

#include "platform/OutsideText.h"

#include <QLocale>
#include <QTimeZone>
#include <algorithm>

namespace deviceCards {
namespace {

// Fillers for absent values: "Unknown" for readings, recording rows and the phase, "None" for
// instants, wearer fields, the questionnaire slot and the finalize sequence.
const QString unknown = QStringLiteral("Unknown");
const QString none = QStringLiteral("None");

QString yesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Gives nothing both for a missing text and for one that is only whitespace, so callers can fall
// back with value_or; otherwise it gives the trimmed text.
std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

// A case-insensitive substring test, so "Online" and "online_idle" both count; staleness is left
// to the callers.
bool statusSaysOnline(const KorvixRecordingStatus& recording) {
    return recording.status.contains(QLatin1String("online"), Qt::CaseInsensitive);
}

// "recording_active" → "Recording Active".
QString capitalisedWords(QString text) {
    // Underscores become spaces before the loop, so they start new words just as spaces do.
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Lowered first so that only each word's first letter ends up a capital: "SD_OK" becomes "sd
    // ok" and then "Sd Ok".
    text = text.toLower();
    bool startOfWord = true;
    for (QChar& c : text) {
        if (c.isSpace()) {
            startOfWord = true;
        } else if (startOfWord) {
            c = c.toUpper();
            startOfWord = false;
        }
    }
    return text;
}

} // namespace

// Walks both strings with separate indices, because digit runs of different lengths move them on
// by different amounts. Outside digit runs it compares one character at a time, ignoring case. For
// "Device 2" against "Device 10", the first seven characters match. The runs "2" and "10" then
// differ in length, so the result is -1.
int compareNaturally(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a.at(endA).isDigit()) {
                ++endA;
            }
            while (endB < b.size() && b.at(endB).isDigit()) {
                ++endB;
            }
            // Compared by value: leading zeros dropped, then the longer run is the larger.
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            // Keeps at least one digit, so an all-zero run such as "000" becomes "0" rather than
            // empty. "007" and "7" then compare equal and the walk goes on past both runs.
            while (runA.size() > 1 && runA.front() == u'0') {
                runA = runA.mid(1);
            }
            while (runB.size() > 1 && runB.front() == u'0') {
                runB = runB.mid(1);
            }
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size() ? -1 : 1;
            }
            // Runs of equal length hold only digits, so comparing them as text gives their numeric
            // order.
            if (const int order = runA.compare(runB); order != 0) {
                return order < 0 ? -1 : 1;
            }
            // Both indices jump past their whole runs, which can differ in length when leading
            // zeros were dropped, as in "a007" against "a7".
            i = endA;
            j = endB;
            continue;
        }
        const int order = QString::compare(a.at(i), b.at(j), Qt::CaseInsensitive);
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // Whichever string still has characters left sorts after, so "Dev" comes before "Device".
    // Strings that differ only in letter case or in leading zeros compare as 0.
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

// No status gives an empty list.
QList<KorvixDevice> sortedDevices(const std::optional<KorvixStatusMessage>& status) {
    if (!status) {
        return {};
    }
    // Each name worked out once: a host's alias may be a megabyte, and a sort compares one
    // device with many.
    QList<std::pair<QString, const KorvixDevice*>> named;
    // The pointers into status->devices stay valid because the status is held by the caller for
    // the whole call and is never changed here.
    named.reserve(status->devices.size());
    for (const KorvixDevice& device : status->devices) {
        named.append({device.displayName(), &device});
    }
    // stable_sort, so devices whose names compare as 0, such as "Cam 07" and "cam 7", keep the
    // status's order.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return compareNaturally(a.first, b.first) < 0;
    });
    QList<KorvixDevice> devices;
    devices.reserve(named.size());
    for (const auto& [name, device] : named) {
        // The devices are copied out in sorted order, so the result does not refer back to the
        // status.
        devices.append(*device);
    }
    return devices;
}

// Nothing without a status or without a participants list. When several entries name the device,
// only the first is returned.
std::optional<KorvixParticipant> participantFor(const std::optional<KorvixStatusMessage>& status,
                                                qint64 deviceId) {
    if (!status || !status->participants) {
        return std::nullopt;
    }
    for (const KorvixParticipant& participant : *status->participants) {
        if (participant.deviceId == deviceId) {
            return participant;
        }
    }
    return std::nullopt;
}

// A participant entry without a wearer falls back to the device's own wearer, which may itself be
// absent.
std::optional<KorvixWearer> wearerFor(const KorvixDevice& device,
                                      const std::optional<KorvixParticipant>& participant) {
    if (participant && participant->wearer) {
        return participant->wearer;
    }
    return device.wearer;
}

// False without a recording status, and false when that status is stale even if its text says
// online.
bool isOnline(const KorvixDevice& device) {
    return device.recordingStatus && !device.recordingStatus->stale &&
           statusSaysOnline(*device.recordingStatus);
}

bool isRecording(const KorvixDevice& device) {
    return device.recordingStatus && device.recordingStatus->acquiring;
}

// An absent wearer and a whitespace-only name both give an empty string, which phaseText then
// reads as unassigned.
QString wearerName(const std::optional<KorvixWearer>& wearer) {
    return wearer ? wearer->wearerName.trimmed() : QString();
}

QString phaseText(const KorvixDevice& device, const std::optional<KorvixParticipant>& participant,
                  const QString& wearerName) {
    // Checked first, so a device whose participant entry has no named wearer still shows
    // "Unassigned" rather than the participant's stage.
    if (wearerName.isEmpty()) {
        return QStringLiteral("Unassigned");
    }
    if (participant) {
        // The participant's stage is returned as it is, even when empty, without falling back to
        // the device's phase.
        return participant->stage;
    }
    return device.phaseStatus.value_or(unknown);
}

QString batteryColour(std::optional<qint64> battery) {
    if (!battery) {
        return QStringLiteral("secondary");
    }
    // Thresholds are inclusive: 60 is green, 59 and 25 are orange, and 24 or any negative value is
    // red. An absent reading gives "secondary".
    if (*battery >= 60) {
        return QStringLiteral("green");
    }
    return *battery >= 25 ? QStringLiteral("orange") : QStringLiteral("red");
}

QString qualityColour(std::optional<qint64> quality) {
    if (!quality) {
        return QStringLiteral("secondary");
    }
    // Same shape with 75 and 45: 75 is green, 74 and 45 are orange, 44 is red.
    if (*quality >= 75) {
        return QStringLiteral("green");
    }
    return *quality >= 45 ? QStringLiteral("orange") : QStringLiteral("red");
}

QString percentText(std::optional<qint64> percent) {
    // 87 gives "87%". Nothing is clamped, so 120 gives "120%".
    return percent ? QString::number(*percent) + QLatin1Char('%') : unknown;
}

QString formattedInstant(qint64 ms) {
    // A default-constructed QLocale, so the application's default locale, which is the system
    // locale unless one was set.
    const QLocale locale;
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
    // The date follows the locale's short format, but the time is always 24-hour with seconds, as
    // in ", 14:05:09" after the date.
    return locale.toString(instant.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(instant.time(), QStringLiteral("HH:mm:ss"));
}

QString sendingDataText(const KorvixDevice& device) {
    // Any one report is enough, acquiring included, but it only counts when isOnline also holds.
    const bool reports = device.hrBpm.has_value() || device.quality.has_value() ||
                         (device.recordingStatus && device.recordingStatus->acquiring);
    return yesNo(isOnline(device) && reports);
}

namespace {
// The participant's own presentation end wins over the device's copy of it.
std::optional<qint64> presentationEndsMs(const KorvixDevice& device,
                                         const std::optional<KorvixParticipant>& participant) {
    // A participant presentation without an end gives nothing; it does not fall back to the
    // device's end.
    if (participant && participant->presentation)
        return participant->presentation->endsMs;
    if (device.presentation)
        return device.presentation->endsMs;
    return std::nullopt;
}
} // namespace

QList<ValueRow> deviceValueRows(const KorvixDevice& device,
                                const std::optional<KorvixParticipant>& participant,
                                const std::optional<KorvixWearer>& wearer) {
    // A reference rather than a copy; every recording-based row reads this one status.
    const std::optional<KorvixRecordingStatus>& recording = device.recordingStatus;
    // Applies the given formatter to the recording status, or gives "Unknown" when there is none.
    const auto fromRecording = [&](auto value) {
        return recording ? value(*recording) : unknown;
    };

    // The participant's stage replaces the device's phase whenever a participant entry exists. The
    // confirmation time and slot below differ: they fall back to the device when the participant's
    // own value is absent.
    std::optional<QString> phase =
        participant ? std::optional(participant->stage) : device.phaseStatus;
    std::optional<qint64> mainConfirmed = participant && participant->mainConfirmedMs
                                              ? participant->mainConfirmedMs
                                              : device.mainConfirmedMs;
    std::optional<QString> slot =
        participant && participant->questionnaire && participant->questionnaire->slot
            ? participant->questionnaire->slot
        : device.questionnaire ? device.questionnaire->slot
                               : std::nullopt;
    const std::optional<qint64> presentationEnds = presentationEndsMs(device, participant);
    // "None" for an absent instant.
    const auto instant = [](std::optional<qint64> ms) {
        return ms ? formattedInstant(*ms) : none;
    };

    // Twenty-one fixed rows in display order. Each row is present whatever is missing, so every
    // device shows the same labels.
    QList<ValueRow> rows = {
        {QStringLiteral("Device ID"), QString::number(device.deviceId)},
        {QStringLiteral("Device name"), device.displayName()},
        {QStringLiteral("Battery"), percentText(device.battery)},
        {QStringLiteral("Recording"), fromRecording([](const KorvixRecordingStatus& r) {
             return r.acquiring ? QStringLiteral("Recording") : QStringLiteral("Not recording");
         })},
        {QStringLiteral("Recording status"),
         fromRecording([](const KorvixRecordingStatus& r) { return capitalisedWords(r.status); })},
        {QStringLiteral("Online"), fromRecording([](const KorvixRecordingStatus& r) {
             // The same test as isOnline, except that it gives "Unknown" rather than "No" when
             // there is no recording status.
             return yesNo(!r.stale && statusSaysOnline(r));
         })},
        {QStringLiteral("Sending data"), sendingDataText(device)},
        {QStringLiteral("SD/storage OK"),
         fromRecording([](const KorvixRecordingStatus& r) { return yesNo(r.sdOk); })},
        {QStringLiteral("Stale"),
         fromRecording([](const KorvixRecordingStatus& r) { return yesNo(r.stale); })},
        {QStringLiteral("Finalize sequence"),
         recording && recording->finalizeSeq ? QString::number(*recording->finalizeSeq) : none},
        {QStringLiteral("Signal quality"), percentText(device.quality)},
        {QStringLiteral("Heart rate"),
         device.hrBpm ? QString::number(*device.hrBpm) + QStringLiteral(" bpm") : unknown},
        {QStringLiteral("Phase"), phase.value_or(unknown)},
        {QStringLiteral("Main confirmed"), instant(mainConfirmed)},
        {QStringLiteral("Participant"),
         wearer ? nonEmptyTrimmed(wearer->wearerName).value_or(none) : none},
        {QStringLiteral("Participant ID"),
         wearer ? nonEmptyTrimmed(wearer->wearerId).value_or(none) : none},
        {QStringLiteral("Queue position"),
         wearer && wearer->queuePosition ? QString::number(*wearer->queuePosition) : none},
        {QStringLiteral("Profile image"),
         wearer && nonEmptyTrimmed(wearer->profileImageDataUrl) ? QStringLiteral("Present") : none},
        {QStringLiteral("Questionnaire"), slot.value_or(none)},
        {QStringLiteral("Presentation ends"), instant(presentationEnds)},
        {QStringLiteral("Last seen"), instant(recording ? recording->lastSeenMs : std::nullopt)},
    };
    // Only a present, non-empty metadata list adds rows.
    if (wearer && wearer->metadata && !wearer->metadata->isEmpty()) {
        // Sorted on a copy because the wearer is const. Keys compare by code unit and
        // case-sensitively, so "Zone" sorts before "age", and duplicate keys keep their order.
        KorvixWearer::Metadata metadata = *wearer->metadata;
        std::stable_sort(metadata.begin(), metadata.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, value] : metadata) {
            rows.append({QStringLiteral("Metadata: ") + key, value});
        }
    }
    return rows;
}

QVariantList valueRowMaps(const KorvixDevice& device,
                          const std::optional<KorvixParticipant>& participant,
                          const std::optional<KorvixWearer>& wearer) {
    QVariantList rows;
    // Labels go through shownLine too, since metadata labels carry the host's keys.
    for (const ValueRow& row : deviceValueRows(device, participant, wearer)) {
        rows.append(QVariantMap{{QStringLiteral("label"), outsideText::shownLine(row.label)},
                                {QStringLiteral("value"), outsideText::shownLine(row.value)}});
    }
    return rows;
}

QVariantMap cardSummary(const KorvixDevice& device,
                        const std::optional<KorvixParticipant>& participant,
                        const std::optional<KorvixWearer>& wearer) {
    // Trimmed once and reused, so the shown wearer and the "Unassigned" decision always agree.
    const QString shownWearer = wearerName(wearer);
    // Only the name, wearer and phase go through shownLine; the other entries are built here from
    // numbers and fixed words.
    return QVariantMap{
        {QStringLiteral("deviceId"), device.deviceId},
        {QStringLiteral("name"), outsideText::shownLine(device.displayName())},
        {QStringLiteral("online"), isOnline(device)},
        {QStringLiteral("batteryText"), percentText(device.battery)},
        {QStringLiteral("batteryColour"), batteryColour(device.battery)},
        {QStringLiteral("qualityText"), percentText(device.quality)},
        {QStringLiteral("qualityColour"), qualityColour(device.quality)},
        {QStringLiteral("wearerName"), outsideText::shownLine(shownWearer)},
        {QStringLiteral("phaseText"),
         outsideText::shownLine(phaseText(device, participant, shownWearer))},
        {QStringLiteral("isRecording"), isRecording(device)},
    };
}

} // namespace deviceCards
