/*
 * Describes each control operation of the service for table-driven tests. traitsOf gives the path,
 * acknowledgement wait, failure line and error-property effects a test expects. startControl
 * launches the same operation with fixed arguments on device 7 and reduces every result to a bool.
 * allControlOperations lists the enum so a data table can iterate it. The remaining helpers read
 * what the fake peer recorded or build expected values, and presetUntouchedErrors seeds both error
 * properties before a test runs.
 */
#include "ControlTesting.h"

#include "store/Answer.h"
#include "store/Answers.h"

#include <QRegularExpression>
#include <QTest>
#include <QUuid>

using namespace std::chrono_literals;

namespace {

// Adapts an operation whose result is richer than a bool: it awaits the task and co_returns the
// predicate's verdict, so every operation fits the same StartedTask<bool> shape.
template <typename T, typename Predicate>
QCoro::Task<bool> succeeded(QCoro::Task<T> task, Predicate predicate) {
    co_return predicate(co_await std::move(task));
}

// Hands the task to startTask so it runs at once; callers then poll done and value on the returned
// object, as presetUntouchedErrors does.
std::shared_ptr<StartedTask<bool>> started(QCoro::Task<bool> task) {
    return startTask(std::move(task));
}

} // namespace

// Must name every enumerator of ControlOperation; an operation left out here is skipped by every
// table that iterates this list.
QList<ControlOperation> allControlOperations() {
    return {ControlOperation::moveStage,
            ControlOperation::updateWearer,
            ControlOperation::clearWearer,
            ControlOperation::setRecording,
            ControlOperation::questionnaireStatus,
            ControlOperation::submitQuestionnaire,
            ControlOperation::note,
            ControlOperation::recoveryTimer,
            ControlOperation::confirmMain,
            ControlOperation::presentationMarker};
}

// Each return fills ControlOperationTraits in declaration order: name, path, ackWait, failureLine,
// then the four flags failureWritesStageMoveError, failureWritesSubmissionError,
// successClearsStageMoveError, successClearsSubmissionError, then refreshReason. For example,
// updateWearer is true, true, true, true, so a failure writes both errors and a success clears
// both.
ControlOperationTraits traitsOf(ControlOperation operation) {
    // Device paths are built for device 7, the same device startControl addresses.
    const auto device = [](const char* action) {
        return korvixpath::deviceControlPath(7, QString::fromLatin1(action));
    };
    switch (operation) {
    case ControlOperation::moveStage:
        return {"stage move", device("stage"), 2s,    "stage move FAILED", true,
                true,         false,           false, std::nullopt};
    case ControlOperation::updateWearer:
        return {
            "wearer update", device("wearer"), 2s, "wearer update FAILED", true, true, true, true,
            std::nullopt};
    case ControlOperation::clearWearer:
        return {"wearer clear", device("wearer"), 2s, "wearer clear FAILED", false, true, false,
                true,           std::nullopt};
    case ControlOperation::setRecording:
        return {"recording",
                device("recording"),
                2s,
                "recording toggle FAILED",
                false,
                true,
                false,
                true,
                QStringLiteral("status refresh after recording start")};
    case ControlOperation::questionnaireStatus:
        return {"questionnaire status",
                device("questionnaire_status"),
                1s,
                "questionnaire status FAILED",
                false,
                true,
                false,
                true,
                std::nullopt};
    case ControlOperation::submitQuestionnaire:
        return {"questionnaire submit",
                device("questionnaire"),
                2s,
                "questionnaire submit FAILED",
                false,
                true,
                false,
                true,
                std::nullopt};
    case ControlOperation::note:
        return {"note",
                device("notes"),
                1s,
                "note FAILED",
                false,
                true,
                false,
                true,
                QStringLiteral("status refresh after note")};
    // The timer start goes to a fixed path not tied to a device, has a zero acknowledgement wait,
    // and touches neither error property.
    case ControlOperation::recoveryTimer:
        return {"recovery timer",
                QString::fromLatin1(korvixpath::timerStart),
                0s,
                "recovery timer start FAILED",
                false,
                false,
                false,
                false,
                std::nullopt};
    // confirm_main and the presentation marker go to shared paths, although startControl still
    // names device 7 in their arguments.
    case ControlOperation::confirmMain:
        return {"confirm_main",
                QString::fromLatin1(korvixpath::command),
                2s,
                "confirm_main FAILED",
                false,
                true,
                false,
                true,
                QStringLiteral("status refresh after confirm_main")};
    case ControlOperation::presentationMarker:
        return {"presentation marker",
                QString::fromLatin1(korvixpath::markers),
                1s,
                "presentation marker FAILED",
                false,
                true,
                false,
                true,
                std::nullopt};
    }
    // Reached only if operation holds a value outside the enum, because the switch returns for
    // every enumerator.
    qFatal("unknown control operation");
}

std::shared_ptr<StartedTask<bool>> startControl(ZubKorvixService& service,
                                                ControlOperation operation) {
    // The arguments match what traitsOf assumes: device 7 throughout and participant "P-7"
    // wherever a participant is named.
    switch (operation) {
    case ControlOperation::moveStage:
        return started(service.moveStage(
            7, Phase::presentation,
            ParticipantReference{QStringLiteral("P-7"), std::nullopt, QStringLiteral("Ada")}));
    case ControlOperation::updateWearer: {
        WearerUpdate update;
        update.deviceId = 7;
        update.participantCode = QStringLiteral("local-7");
        update.wearerName = QStringLiteral("Ada Park");
        // WearerUpdateResult is reduced to didSucceed so that this case fits the bool outcome.
        return started(succeeded(service.updateWearer(update),
                                 [](const WearerUpdateResult& r) { return r.didSucceed; }));
    }
    case ControlOperation::clearWearer:
        return started(service.clearWearer(7));
    case ControlOperation::setRecording:
        return started(succeeded(service.setRecording(7, true),
                                 [](const RecordingStartResult& r) { return r.accepted; }));
    case ControlOperation::questionnaireStatus:
        return started(service.sendQuestionnaireStatus(
            7, QStringLiteral("q1"), QStringLiteral("P-7"), QStringLiteral("in_progress"), {},
            std::nullopt, std::nullopt, std::nullopt, 1));
    case ControlOperation::submitQuestionnaire: {
        const Answers answers(QUuid::createUuid(), {});
        return started(service.submitQuestionnaire(
            7, QStringLiteral("q1"),
            ParticipantReference{QStringLiteral("P-7"), std::nullopt, QStringLiteral("Ada")},
            answers, QStringLiteral("completed")));
    }
    case ControlOperation::note:
        return started(service.sendNote(7, QStringLiteral("electrode loose")));
    case ControlOperation::recoveryTimer:
        // Success here means a timer state came back; an empty optional counts as a failure.
        return started(
            succeeded(service.startRecoveryTimer(120),
                      [](const std::optional<KorvixTimerState>& t) { return t.has_value(); }));
    case ControlOperation::confirmMain:
        return started(service.confirmMain(
            7, ParticipantReference{QStringLiteral("P-7"), std::nullopt, QStringLiteral("Ada")},
            120));
    case ControlOperation::presentationMarker:
        return started(service.sendPresentationMarker(
            PresentationMarkerEvent::presentationStarted, 7,
            ParticipantReference{QStringLiteral("P-7"), std::nullopt, QStringLiteral("Ada")}, 120,
            std::nullopt));
    }
    qFatal("unknown control operation");
}

// Aborts the process via qFatal if the peer recorded no request for path; otherwise it returns the
// body of the most recent one.
Json lastBody(const FakeKorvixPeer& peer, const QString& path) {
    const QList<RecordedRequest> requests = peer.requests(path);
    if (requests.isEmpty()) {
        qFatal("no request for %s", qPrintable(path));
    }
    return requests.last().json();
}

QStringList controlHeaderNames(const RecordedRequest& request) {
    QStringList ours;
    for (const QByteArray& name : request.headerNames()) {
        // Keeps names beginning with "X-" (a case-sensitive check) and Content-Type in any letter
        // case, in the order the request lists them; every other header is dropped.
        if (name.startsWith("X-") || name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            ours.append(QString::fromLatin1(name));
        }
    }
    return ours;
}

QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) {
        keys.append(QString::fromStdString(key));
    }
    return keys;
}

Json clientBlock() {
    Json client = Json::object();
    client["client_id"] = "ipad_stage";
    client["client_name"] = "Vantaline App";
    client["client_role"] = "ipad";
    client["client_platform"] = "ios";
    return client;
}

bool isUuidText(const Json& value) {
    // Only upper-case hex digits in groups of 8-4-4-4-12 match, so a lower-case UUID or one
    // wrapped in braces fails. A non-string value is false before any match is tried. The
    // expression is static, so it is compiled once.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return value.is_string() &&
           uuid.match(QString::fromStdString(value.get<std::string>())).hasMatch();
}

// Tests compare this value by equality with the service's error properties, so both the status
// code and the message must match.
KorvixError untouchedError() {
    return KorvixError::httpError(418, QStringLiteral("left by an earlier request"));
}

// Device 999 appears in no other helper here. The peer answers its stage path with a raw 418 whose
// body is the same text as untouchedError. The result is true only if the move failed and both
// properties then equal untouchedError.
bool presetUntouchedErrors(ServiceHarness& h) {
    const QString path = korvixpath::deviceControlPath(999, QStringLiteral("stage"));
    h.peer.setReply(path, FakeReply::raw(418, "left by an earlier request"));
    auto moved = startTask(h.service->moveStage(999, Phase::presentation));
    // The move must finish within qWaitFor's default timeout and report failure for this to be
    // true.
    const bool refused = QTest::qWaitFor([&] { return moved->done; }) && !moved->value;
    // The reply override and this setup's log lines are removed, so the test that follows sees an
    // ordinary peer and an empty log.
    h.peer.clearReply(path);
    h.log.clear();
    return refused && h.service->lastStageMoveError() == untouchedError() &&
           h.service->lastSubmissionError() == untouchedError();
}
