#pragma once

// Builders of the documents Korvix sends, so a test (or the simulator) can script a status in a
// few lines: `StatusFixture{.tsMs = 5, .devices = {DeviceFixture{.deviceId = 3, .battery = 80}}}`.
// Every field left empty is left out of the JSON; keys come out in the order Korvix writes them.

#include "protocol/JsonReading.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

struct ReadinessFixture {
    bool dataComplete = true;
    QStringList missingFields{};
    QString provisioningStatus = QStringLiteral("verified");
    bool canStartRecording = true;
    std::optional<QString> blockingReason{};
    std::optional<QString> blockingMessage{};
    std::optional<qint64> deviceId{};
    std::optional<qint64> verifiedAtMs{};
    std::optional<QString> lastErrorCode{};
    std::optional<QString> lastErrorMessage{};

    Json toJson() const;
};

struct WearerFixture {
    std::optional<QString> wearerId{};
    QString wearerName{};
    std::optional<QString> profileImageDataUrl{};
    std::optional<qint64> queuePosition{};
    std::optional<QString> studyId{};
    std::optional<QString> participantUid{};
    std::optional<double> electrodeDistanceCm{};
    std::optional<ReadinessFixture> studyInfoReadiness{};
    // Written as one object in this order; an empty list leaves "metadata" out.
    QList<std::pair<QString, QString>> metadata{};

    Json toJson() const;
};

struct RecordingFixture {
    QString status = QStringLiteral("idle");
    bool acquiring = false;
    bool sdOk = true;
    std::optional<qint64> finalizeSeq{};
    bool stale = false;
    std::optional<qint64> lastSeenMs{};
    std::optional<QString> intent{};
    std::optional<QString> deviceActual{};
    std::optional<QString> agreement{};
    std::optional<qint64> intentAtMs{};
    std::optional<qint64> deviceSummaryAtMs{};

    Json toJson() const;
};

struct QuestionnaireStatusFixture {
    QString state = QStringLiteral("in_progress");
    QString slot = QStringLiteral("q1");
    QStringList answeredQuestionIds{};
    std::optional<QString> lastQuestionId{};
    qint64 tsMs = 0;

    Json toJson() const;
};

struct PresentationFixture {
    qint64 startedMs = 0;
    qint64 durationSeconds = 0;
    qint64 endsMs = 0;
    std::optional<QString> source{};

    Json toJson() const;
};

struct DeviceFixture {
    qint64 deviceId = 1;
    std::optional<QString> alias{};
    std::optional<qint64> battery{};
    std::optional<RecordingFixture> recordingStatus{};
    std::optional<qint64> quality{};
    std::optional<qint64> hrBpm{};
    std::optional<QString> phaseStatus{};
    std::optional<qint64> mainConfirmedMs{};
    std::optional<qint64> updatedMs{};
    std::optional<WearerFixture> wearer{};
    std::optional<Json> questionnaire{};
    std::optional<Json> questionnaireProgress{};
    std::optional<QuestionnaireStatusFixture> questionnaireStatus{};
    std::optional<PresentationFixture> presentation{};

    Json toJson() const;
};

struct ParticipantFixture {
    qint64 deviceId = 1;
    QString stage = QStringLiteral("preparation");
    std::optional<qint64> mainConfirmedMs{};
    std::optional<qint64> updatedMs{};
    std::optional<WearerFixture> wearer{};
    std::optional<ReadinessFixture> studyInfoReadiness{};
    std::optional<Json> questionnaire{};
    std::optional<Json> questionnaireProgress{};
    std::optional<QuestionnaireStatusFixture> questionnaireStatus{};
    std::optional<PresentationFixture> presentation{};

    Json toJson() const;
};

// A status document, as GET "/v1/control/status" answers and an "ingress.status" frame carries.
struct StatusFixture {
    std::optional<QString> kind = QStringLiteral("ingress.status");
    std::optional<QString> apiVersion = QStringLiteral("v1.1");
    std::optional<qint64> tsMs{};
    QList<DeviceFixture> devices{};
    // Absent leaves "participants" out (the document then names no participants).
    std::optional<QList<ParticipantFixture>> participants{};

    Json toJson() const;
};

// An "ingress.control" frame acknowledging one control request.
struct ControlAckFixture {
    QString command{};
    std::optional<qint64> deviceId{};
    QString source = QStringLiteral("ipad_stage");
    std::optional<Json> client{};
    std::optional<Json> value{};
    std::optional<QString> requestId{};
    qint64 tsMs = 0;

    Json toJson() const;
};

// A "recording.status" frame of the recording stream: one block per device.
struct RecordingFrameFixture {
    QString kind = QStringLiteral("recording.status");
    std::optional<qint64> tsMs{};
    QList<std::pair<qint64, RecordingFixture>> devices{};

    Json toJson() const;
};

// A status in which each listed device holds a participant in preparation, worn by a wearer of
// that name with a fresh id, or by nobody when the name is absent.
Json statusWithWearers(qint64 tsMs,
                       const QList<std::pair<qint64, std::optional<QString>>>& wearers);

// A busy study's status: `deviceCount` devices, each recording and worn by a participant, who is
// listed among the participants too. About 730 bytes a device on the wire: 10,000 devices make
// some 7.3 MB.
Json studyStatus(int deviceCount, qint64 tsMs);

// The features a host must advertise and the endpoint paths it must list, as a healthy host
// sends them in its discovery document.
QStringList korvixRequiredFeatures();
Json discoveryDocumentFixture();

// The reply of the health endpoint.
Json healthFixture(bool ok = true);

// Korvix's recovery timer, as the timer start answers with it.
Json timerStateFixture(qint64 startedAtMs, qint64 durationMs, qint64 remainingMs);

// Compact UTF-8 text of a fixture, as it goes on the wire.
QByteArray fixtureBytes(const Json& document);
