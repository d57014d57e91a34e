#pragma once

// What the tests of the control requests share: the operations as one list, so that what holds
// for all of them (path, acknowledgement wait, error properties, failure line) is tested in one
// table, and small readers of what reached the peer.

#include "ServiceHarness.h"

#include <QMetaType>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

enum class ControlOperation {
    moveStage,
    updateWearer,
    clearWearer,
    setRecording,
    questionnaireStatus,
    submitQuestionnaire,
    note,
    recoveryTimer,
    confirmMain,
    presentationMarker,
};
Q_DECLARE_METATYPE(ControlOperation)

// How one operation behaves, as the tests expect it.
struct ControlOperationTraits {
    const char* name;
    QString path; // for device 7
    std::chrono::milliseconds ackWait;
    // The start of its failure line.
    QString failureLine;
    // Which error properties a failure writes, and which a success clears.
    bool failureWritesStageMoveError = false;
    bool failureWritesSubmissionError = false;
    bool successClearsStageMoveError = false;
    bool successClearsSubmissionError = false;
    // The reason of the status refresh that follows a success, if any.
    std::optional<QString> refreshReason;
};

QList<ControlOperation> allControlOperations();
ControlOperationTraits traitsOf(ControlOperation operation);

// Starts the operation on device 7 with ordinary arguments; the outcome is whether it succeeded
// (accepted, true, a timer).
std::shared_ptr<StartedTask<bool>> startControl(ZubKorvixService& service,
                                                ControlOperation operation);

// The JSON body of the last request the peer received for `path`.
Json lastBody(const FakeKorvixPeer& peer, const QString& path);
// The names of the headers a control request sets itself (Content-Type and the X- headers), in
// the order sent.
QStringList controlHeaderNames(const RecordedRequest& request);
// The keys of a JSON object, in order.
QStringList keysOf(const Json& object);

// The fixed client block of every body but the timer start's.
Json clientBlock();
// Whether a JSON value is a UUID in its upper-case hyphenated text.
bool isUuidText(const Json& value);

// An error that no operation of a test produces, to see whether a property was written.
KorvixError untouchedError();
// Leaves `untouchedError()` in both error properties the way Korvix does: a stage move of a
// device no test uses, refused with it (needs a connected service). The log is cleared after.
bool presetUntouchedErrors(ServiceHarness& h);
