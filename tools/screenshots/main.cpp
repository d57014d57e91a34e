// Renders the app's screens offscreen, with fixture data, to PNG files:
//     build/tools/screenshots/screenshots [--width N] [output folder]   (default: ./screenshots)
// --width scales every picture down to N pixels wide (the README's small pictures).
// Each scene is a small QML document over the app's modules, the initial properties of its root
// object and the connection the service shows. The shared objects are a service double, a store in
// a temporary folder with fixture participants, phase timers and a questionnaire cache.
#include "FakePhotoCamera.h"
#include "KorvixServiceDouble.h"
#include "StatusFixtures.h"
#include "camera/PhotoCameraSingleton.h"
#include "consent/ConsentItem.h"
#include "consent/ConsentPdfRenderer.h"
#include "consent/InformedConsentController.h"
#include "discovery/KorvixDiscoveryTransport.h"
#include "discovery/KorvixLANDiscovery.h"
#include "participants/SharedObjects.h"
#include "platform/AppPaths.h"
#include "platform/AppSettings.h"
#include "platform/Clock.h"
#include "runner/SubmissionAttempts.h"
#include "service/DeviceRules.h"
#include "settings/KorvixConnectionSettings.h"
#include "store/Answers.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "store/PhaseTimerStore.h"
#include "store/UuidText.h"
#include "ui/QmlEngineSetup.h"

#include <QAbstractItemModel>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPointingDevice>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace {

// Every window is resized to this size and every scene's root item is set to it. Each grabbed
// frame therefore starts at this size, before any scaling from `--width`.
constexpr QSize tabletLandscape(1180, 820);

// One PNG. The order of use is fixed: main sets `connection` on the service and then calls
// `prepare` on the shared store. `render` then builds `qml` with `initialProperties` and lets it
// settle. It calls `settle` and lets the scene settle a second time before grabbing the frame.
// Scenes given as three or four braced values keep the defaults of the remaining fields.
struct Scene {
    // Used twice: as the PNG's name under the output folder, and inside the component's
    // `qrc:/screenshots/` URL, where QML errors are reported.
    QString fileName;
    // QML source compiled with `setData`. Its root object must be a `QQuickItem`, or `render`
    // prints the error and the scene counts as failed.
    QByteArray qml;
    // Handed to `createWithInitialProperties`. Every scene listed in `scenes()` leaves it empty.
    QVariantMap initialProperties;
    // Scenes that state no connection are shown as disconnected, because main sets this on the
    // service before every scene.
    ConnectionState connection = ConnectionState::disconnected();
    // Runs before the scene is shown: fixture data of its own.
    std::function<void(ModelContext&, KorvixServiceDouble&)> prepare = {};
    // Input given once the scene has settled (a signature drawn with the mouse).
    std::function<void(QQuickWindow&, QQuickItem&)> settle = nullptr;
};

// A page of the questionnaire runner: `page` of the fixture questionnaire of `slot` after
// `actions` (JavaScript run on its controller once it is set up).
Scene runnerScene(const char* fileName, const char* slot, int page, const QByteArray& actions,
                  const QByteArray& properties = {}) {
    // The actions run once the screen is in its window, as a participant's would.
    return {fileName,
            "import QtQuick\nimport Vantaline.Questionnaires\n"
            "ActualQuestionnaireView {\n"
            "    id: runner\n"
            "    slot: \"" +
                QByteArray(slot) + "\"\n" + properties +
                "    Component.onCompleted: {\n"
                "        controller.setupQuestionnaire();\n"
                "        controller.currentQuestion = " +
                QByteArray::number(page) +
                ";\n"
                "        controller.loadDrafts(" +
                QByteArray::number(page) +
                ");\n"
                "    }\n"
                "    Timer {\n"
                "        interval: 50\n"
                "        running: true\n"
                "        onTriggered: {\n"
                "            const controller = runner.controller;\n" +
                actions +
                "        }\n"
                "    }\n"
                "}\n",
            {},
            ConnectionState::connected()};
}

// The ending of q1 to q3 with its settings button, in the state `properties` set.
QByteArray endingScene(const QByteArray& properties) {
    // `properties` is spliced as raw QML right after the settings button binding, with no
    // separator. Callers must give complete property assignments separated by `; `, as
    // `notSentEndingScene` does with `failed: true; notSentLine: "…"`.
    return "import QtQuick\nimport Vantaline.Questionnaires\n"
           "EndingView {\n"
           "    settingsButton: Component { Loader { source: "
           "\"qrc:/qt/qml/Vantaline/Settings/SettingsToolbarButton.qml\" } }\n"
           "    " +
           properties + "\n}\n";
}

// A not-sent ending after `failedAttempts` attempts, the last of them ended at 14:32 local time.
QByteArray notSentEndingScene(int failedAttempts, const QByteArray& properties = {}) {
    // A fixed local date and time keeps the not-sent line the same from run to run. Because it is
    // built in local time, the epoch value differs between machines in different time zones, while
    // the wall-clock time it stands for does not.
    const qint64 endedMs = QDateTime(QDate(2025, 3, 3), QTime(14, 32)).toMSecsSinceEpoch();
    // The text goes between QML double quotes unescaped. The extra `properties` must begin with `;
    // `, as in the sending scene's `"; submitting: true"`.
    return endingScene("failed: true; notSentLine: \"" +
                       submissionAttempts::notSentLine(failedAttempts, endedMs).toUtf8() + "\"" +
                       properties);
}

// The intake's free devices on Korvix: three, the second online and acquiring.
KorvixStatusMessage intakeStatus() {
    // The participants list is set explicitly to empty, so the status names no wearer on any
    // device.
    KorvixStatusMessage status;
    status.participants = QList<KorvixParticipant>();
    // Three devices. Only 3 gets an alias. Only 5 gets a recording status, heart rate and quality.
    // Device 12 is left with defaults.
    for (qint64 id : {3, 5, 12}) {
        KorvixDevice device;
        device.deviceId = id;
        if (id == 3) {
            device.alias = QStringLiteral("Lab bench");
        }
        // Device 5: online, acquiring, 72 bpm, quality 81.
        if (id == 5) {
            KorvixRecordingStatus recording;
            recording.status = QStringLiteral("online");
            recording.acquiring = true;
            device.recordingStatus = recording;
            device.hrBpm = 72;
            device.quality = 81;
        }
        status.devices.append(device);
    }
    return status;
}

// A scene of the intake (the runner for q0) after `actions`; Korvix accepts the add and, when
// `recordingStarts`, the recording start, else refuses it with a reason.
Scene intakeScene(const char* fileName, const QByteArray& actions, bool recordingStarts = true) {
    // The intake always starts from its first page (slot q0, page 0). The scripted actions walk it
    // forward from there.
    Scene scene = runnerScene(fileName, "q0", 0, actions);
    // `recordingStarts` is captured by value. Because `prepare` runs before each scene, every
    // answer the intake's steps may ask for is set again here, so nothing left by an earlier scene
    // leaks in.
    scene.prepare = [recordingStarts](ModelContext&, KorvixServiceDouble& service) {
        // The same status serves both as the answer to a refresh and as the pushed status, so a
        // pulled and a pushed status agree.
        service.statusRefresh.answer = intakeStatus();
        service.publishStatus(intakeStatus());
        // The wearer update is accepted with no error. `intakeNotReceivedScene` overrides this to
        // a refusal.
        service.wearerUpdate.answer = WearerUpdateResult{true, std::nullopt};
        service.submission.answer = true;
        KorvixStudyInfoReadiness verified;
        verified.provisioningStatus = QStringLiteral("verified");
        verified.canStartRecording = true;
        RecordingAvailability ready;
        ready.canStartRecording = true;
        ready.studyInfoReadiness = verified;
        // Waiting for availability and refreshing it both report the same verified, startable
        // readiness.
        service.availabilityWait.answer = ready;
        service.availabilityRefresh.answer = ready;
        RecordingStartResult start;
        // Refusal is modelled as not accepted with status "error" plus a message. For example,
        // "intake-ending-failed.png" passes false and gets the gateway message; every other intake
        // scene gets "ok" and no message.
        start.accepted = recordingStarts;
        start.requestedRecording = true;
        start.status = recordingStarts ? QStringLiteral("ok") : QStringLiteral("error");
        if (!recordingStarts) {
            start.errorMessage = QStringLiteral(
                "Recording command did not reach the gateway in time. Check Wi-Fi and try again.");
        }
        service.recording.answer = start;
    };
    return scene;
}

// Passed verbatim to `selectSingleChoiceOption`, which chooses an option by its text, so these
// must match the option text exactly.
const QByteArray photoConsent = "Yes, they're ok with it";
const QByteArray emojiConsent = "No, they prefer an emoji";

// The intake's pages answered up to the photo or emoji page, with `consent`.
QByteArray intakeAnswers(const QByteArray& consent) {
    // Runs inside the runner's Timer, hence the eight-space indent. It picks device row 0, then
    // enters "0042", "Robin" and "4" on the next three pages, each followed by a page advance,
    // then picks the consent option and advances again. The add-blocked scene rewrites `"4"` with
    // its quotes to `"4.5"`. The quotes make the match hit only the third answer and never
    // `"0042"`.
    return "        controller.selectQ0Device(0);\n"
           "        controller.proceedToNextPage();\n"
           "        controller.draftAnswer = \"0042\";\n"
           "        controller.proceedToNextPage();\n"
           "        controller.draftAnswer = \"Robin\";\n"
           "        controller.proceedToNextPage();\n"
           "        controller.draftAnswer = \"4\";\n"
           "        controller.proceedToNextPage();\n"
           "        controller.selectSingleChoiceOption(\"" +
           consent +
           "\");\n"
           "        controller.proceedToNextPage();\n";
}

// Picks an emoji option by its text and advances to the intake's ending.
const QByteArray intakeEmojiToEnd = "        controller.selectSingleChoiceOption(\"\U0001F680\");\n"
                                    "        controller.proceedToNextPage();\n";

// The intake's ending after an add whose wearer did not reach Korvix, with a connection error
// long enough to wrap.
Scene intakeNotReceivedScene() {
    // The add is called only after the ending is reached, as on the other ending scenes that add.
    Scene scene = intakeScene("intake-ending-not-received.png",
                              intakeAnswers(emojiConsent) + intakeEmojiToEnd +
                                  "        controller.intake.addQ0Participant();\n");
    // The message is long so that the ending's error line must wrap.
    scene.connection = ConnectionState::error(
        QStringLiteral("Could not connect to the server: the host closed the connection before "
                       "answering, and no other address of it answered in time"));
    // The intake's own `prepare` is copied into the new lambda and called first, then the wearer
    // update is turned into a refusal. In the reverse order, the intake's `prepare` would reset
    // the answer to accepted.
    scene.prepare = [prepare = scene.prepare](ModelContext& context, KorvixServiceDouble& service) {
        prepare(context, service);
        service.wearerUpdate.answer = WearerUpdateResult{false, std::nullopt};
    };
    return scene;
}

// The runner's fixture questionnaire: one page of each kind of answer.
const char* const runnerQuestionnaire = R"({"version": 6, "language": "en", "title": "Fixture",
  "slots": [{"id": "q1", "title": "Questionnaire 1",
    "introText": "These questions are about how you felt this week. There are no right or wrong answers.",
    "explainerMap": {"evening": "The next questions are about yesterday evening."},
    "questions": [
    {"id": "relax", "text": "What did you do to relax yesterday evening?", "type": "open", "section": "evening"},
    {"id": "stress", "text": "How stressed do you feel right now?", "stem": "Think of the last ten minutes",
     "infoTitle": "Stress", "infoBody": "Stress is any feeling of pressure or tension, in your body or your thoughts.",
     "type": "range", "range": [-5, 5], "rangeLabels": ["very relaxed", "very nervous"]},
    {"id": "hair", "text": "Will you donate a hair sample?", "type": "constrained-choice-open",
     "options": ["Yes", "No", "Other"]},
    {"id": "sports", "text": "Which of these did you do this week?", "type": "multi-choice-open",
     "options": ["Walking", "Cycling", "Swimming", "Team sports", "Other:"]},
    {"id": "week", "text": "Part two: your week", "type": "section-header"},
    {"id": "textblock_end", "text": "Thank you, that was the last question.", "type": "open"}
  ]}]})";
// The queue board's fixture: participants in every lane, the first of the active lane
// presenting, the first of the cooldown lane resting (placed once, before the first board scene).
void placeBoardParticipants(ModelContext& context, KorvixServiceDouble& service) {
    // Both errors are cleared before the early return below. This keeps the banner error set by
    // "queue-board-banner.png" from showing in later board scenes.
    service.setLastStageMoveError(std::nullopt);
    service.setLastSubmissionError(std::nullopt);
    // The store starts with the four participants from `addFixtureParticipants`.
    QList<Participant*> participants = context.fetchAll<Participant>();
    // More than four means an earlier call already added the seven below. The function returns
    // without resetting phases, devices or readiness, so changes made by earlier scenes stay.
    if (participants.size() > 4) {
        return;
    }
    // Seven more participants: one in onboarding, one in anticipation, two in presentation, two in
    // cooldown and one in offboarding. Each gets a code "P-101" to "P-107".
    const QList<std::tuple<QString, QColor, Phase, QString>> more{
        {QStringLiteral("Bram de Vries"), QColor(175, 82, 222), Phase::onboarding, "P-101"},
        {QStringLiteral("Chen Wei"), QColor(255, 45, 85), Phase::anticipation, "P-102"},
        {QStringLiteral("Dana Kowalski"), QColor(88, 86, 214), Phase::presentation, "P-103"},
        {QStringLiteral("Elif Y\u0131lmaz"), QColor(0, 199, 190), Phase::presentation, "P-104"},
        {QStringLiteral("Femke Jansen"), QColor(255, 149, 0), Phase::cooldown, "P-105"},
        {QStringLiteral("Goran Petrovic"), QColor(52, 199, 89), Phase::cooldown, "P-106"},
        {QStringLiteral("Hana Sato"), QColor(0, 122, 255), Phase::offboarding, "P-107"},
    };
    // Each one gets a fresh UUID and no emoji. It is also appended to the local list, so the
    // numbering loop below covers all eleven: the four from the store first, then these seven in
    // order.
    for (const auto& [name, color, phase, code] : more) {
        auto* participant = new Participant(QUuid::createUuid(), name, color, std::nullopt);
        participant->setPhase(phase);
        participant->setParticipantCode(code);
        context.insert(participant);
        participants.append(participant);
    }
    // The first four: a photo in onboarding, an emoji in anticipation, initials in two lanes.
    const std::array<Phase, 4> firstPhases{Phase::onboarding, Phase::anticipation,
                                           Phase::anticipation, Phase::offboarding};
    // Indexed by list position. Its eleven entries match the eleven participants, and `value(i)`
    // gives an empty string for any index past the end.
    const QStringList readiness{
        "verified",      "sending",  "incomplete",          "stale",    "verified", "failed",
        "ready_to_send", "verified", "complete_unassigned", "verified", "verified"};
    // Read once, so every timer set in this call refers to the same instant.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Devices and queue positions run from 1 to 11 in list order. For example, the fifth
    // participant (the first added here) gets device 5 and position 5.
    for (qsizetype i = 0; i < participants.size(); ++i) {
        Participant* participant = participants.at(i);
        // Only the four store participants get their phase from `firstPhases`. The seven added
        // keep the phase given above.
        if (i < 4) {
            participant->setPhase(firstPhases.at(std::size_t(i)));
        }
        participant->setDeviceID(i + 1);
        participant->setQueuePosition(i + 1);
        participant->setStudyInfoReadinessProvisioningStatusRaw(readiness.value(i));
        // Of the two cooldown participants, only the one whose name starts with 'F' gets a
        // recovery timer, started 35 s ago. The other one shows as waiting.
        if (participant->phase() == Phase::cooldown && participant->name().startsWith('F')) {
            participant->setRecoveryTimerStartedAtMs(now - 35000);
        }
    }
    // Saved, so the QML models that read the store see the new rows.
    context.save();
}

// The picker's fixture: the board's participants with questionnaires done up to every slot, and
// one whose four questionnaires are all done on the tablet.
void placePickerParticipants(ModelContext& context, KorvixServiceDouble& service) {
    // Builds on the board fixture, with the same early return on later calls.
    placeBoardParticipants(context, service);
    // The latest slot for each named participant. Anyone not listed keeps whatever slot they
    // already have.
    const QHash<QString, QString> latest{
        {QStringLiteral("Chen Wei"), QStringLiteral("q1")},
        {QStringLiteral("Dana Kowalski"), QStringLiteral("q2")},
        {QStringLiteral("Elif Y\u0131lmaz"), QStringLiteral("q2")},
        {QStringLiteral("Femke Jansen"), QStringLiteral("q2")},
        {QStringLiteral("Goran Petrovic"), QStringLiteral("q3")},
        {QStringLiteral("Hana Sato"), QStringLiteral("q3")},
    };
    // Guards against a second call, which the "picker-not-sent.png" scene makes. Without it, that
    // call would insert a second all-done participant.
    bool hasAllDone = false;
    for (Participant* participant : context.fetchAll<Participant>()) {
        // Looks the name up once with `constFind` and sets the raw slot only when the name is
        // listed.
        if (const auto slot = latest.constFind(participant->name()); slot != latest.cend()) {
            participant->setLatestKorvixQuestionnaireSlotRaw(*slot);
        }
        hasAllDone = hasAllDone || participant->name() == QStringLiteral("Iris Bakker");
    }
    if (!hasAllDone) {
        auto* iris = new Participant(QUuid::createUuid(), QStringLiteral("Iris Bakker"),
                                     QColor(255, 59, 48), std::nullopt);
        // In offboarding, with four `Answers` objects that have fresh ids and no content, so all
        // four questionnaires count as done.
        iris->setPhase(Phase::offboarding);
        iris->setQuestionnaire1(new Answers(QUuid::createUuid(), {}));
        iris->setQuestionnaire2(new Answers(QUuid::createUuid(), {}));
        iris->setQuestionnaire3(new Answers(QUuid::createUuid(), {}));
        iris->setQuestionnaire4(new Answers(QUuid::createUuid(), {}));
        context.insert(iris);
    }
    context.save();
}

// Gives the participants named `names` answers of `slot` that Korvix has not taken, linked and
// saved (once: a participant that has them keeps its own).
void placeNotSentAnswers(ModelContext& context, const QStringList& names, QuestionnaireSlot slot) {
    // Checks every participant in the store against `names`. A name that no participant has is
    // simply never matched.
    for (Participant* participant : context.fetchAll<Participant>()) {
        // Skips participants not listed, and those whose unsent slots already include `slot`.
        // Repeated calls across scenes therefore leave existing not-sent answers in place.
        if (!names.contains(participant->name()) ||
            participant->unsentQuestionnaireSlots().contains(slot)) {
            continue;
        }
        // Empty answers marked as not sent to Korvix.
        auto* answers = new Answers(QUuid::createUuid(), {});
        answers->setNotSentToKorvix(true);
        // Only q1 goes to the first questionnaire; any other slot is stored as the second. Every
        // caller here passes q1 or q2.
        if (slot == QuestionnaireSlot::q1) {
            participant->setQuestionnaire1(answers);
        } else {
            participant->setQuestionnaire2(answers);
        }
        // The latest slot is set to the one just marked, so the picker shows that slot as the
        // participant's latest.
        participant->setLatestKorvixQuestionnaireSlotRaw(questionnaireSlot::rawValue(slot));
    }
    context.save();
}

// The picker's controller in a scene, and the participant of its row named `name`.
QObject* pickerController(QQuickItem& root) {
    // Looks the controller up by object name among the root's QObject descendants. It gives null
    // if none is found, and the callers use the result without checking.
    return root.findChild<QObject*>(QStringLiteral("pickerController"));
}

// Scans the picker's `rows` model from the top and returns the participant of the first row whose
// "name" role equals `name`, or nullptr if no row matches.
Participant* pickerRowParticipant(QQuickItem& root, const QString& name) {
    auto* rows = qobject_cast<QAbstractItemModel*>(
        pickerController(root)->property("rows").value<QObject*>());
    // Roles are resolved by name through `roleNames()`. `QHash::key` gives 0 for a name that is
    // not present.
    const QHash<int, QByteArray> roles = rows->roleNames();
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        if (index.data(roles.key("name")).toString() == name) {
            return index.data(roles.key("participant")).value<Participant*>();
        }
    }
    return nullptr;
}

// The first item named `name` under `item`, by the visual tree (a repeater's items are not
// QObject children of the item they stand in).
QQuickItem* itemNamed(QQuickItem& item, const QString& name) {
    // Depth-first, in child order. Each child is checked before its own subtree, so the first
    // match in that order wins.
    for (QQuickItem* child : item.childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = itemNamed(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

// The argument type named in `Q_ARG` must match the parameter type of `selectParticipant`, or the
// call is not made. If `name` matches no row, a null participant is passed.
void choosePickerRow(QQuickItem& root, const QString& name) {
    QMetaObject::invokeMethod(pickerController(root), "selectParticipant",
                              Q_ARG(Participant*, pickerRowParticipant(root, name)));
}

// The board scenes: the board with its controller at hand as `board.controller`.
QByteArray boardScene(const QByteArray& onCompleted) {
    // `onCompleted` is inserted as JavaScript statements. An empty string leaves the handler
    // empty, which is how the plain board scenes use it.
    return "import QtQuick\nimport Vantaline.Queue\n"
           "QueueManagementView {\n"
           "    id: board\n"
           "    Component.onCompleted: {\n" +
           onCompleted +
           "    }\n"
           "}\n";
}

// The board with its active and cooldown lanes full (ten more participants in each), scrolled to
// their end or not. The participants it adds leave the store with the scene, so that the scenes
// after it show the board's own fixture.
Scene fullButtonLanesScene(const char* fileName, bool scrolledToEnd) {
    // Shared by the `prepare` and `settle` lambdas, which run at different times. `QPointer` turns
    // participants deleted elsewhere into null instead of dangling pointers.
    auto added = std::make_shared<QList<QPointer<Participant>>>();
    // First the board fixture, then ten "Speaker" participants in presentation and ten "Rester"
    // participants in cooldown, all grey.
    auto place = [added](ModelContext& context, KorvixServiceDouble& service) {
        placeBoardParticipants(context, service);
        const std::array<std::pair<Phase, QString>, 2> lanes{
            std::pair{Phase::presentation, QStringLiteral("Speaker %1")},
            std::pair{Phase::cooldown, QStringLiteral("Rester %1")}};
        for (const auto& [phase, name] : lanes) {
            for (int i = 1; i <= 10; ++i) {
                auto* participant = new Participant(QUuid::createUuid(), name.arg(i),
                                                    QColor(142, 142, 147), std::nullopt);
                participant->setPhase(phase);
                // Positions 101 to 110 come after the board's own 1 to 11, so the added cards
                // follow the fixture's cards in each lane.
                participant->setQueuePosition(100 + i);
                context.insert(participant);
                added->append(participant);
            }
        }
        context.save();
    };
    // Both variants register the cleanup, including the one that does not scroll. `render` deletes
    // the root when it returns, after the frame is grabbed, so the twenty participants are removed
    // before the next scene's `prepare`.
    auto settle = [added, scrolledToEnd](QQuickWindow&, QQuickItem& root) {
        QObject::connect(&root, &QObject::destroyed, [added] {
            // The lambda has no context parameter, so it reaches the store through the singleton.
            ModelContext& context = *ModelContextSingleton::instance;
            for (const QPointer<Participant>& participant : std::as_const(*added)) {
                // Skips participants already deleted by something else.
                if (participant) {
                    context.remove(participant);
                }
            }
            added->clear();
            context.save();
        });
        // The unscrolled variant stops here, after the cleanup is in place.
        if (!scrolledToEnd) {
            return;
        }
        // Each lane is found by name first and its "laneCards" view inside it, so each lane
        // scrolls its own cards and not the first "laneCards" in the tree.
        for (const QString& lane : {QStringLiteral("lane2"), QStringLiteral("lane3")}) {
            QQuickItem* laneItem = itemNamed(root, lane);
            QQuickItem* cards =
                laneItem ? itemNamed(*laneItem, QStringLiteral("laneCards")) : nullptr;
            if (cards) {
                // The right end: `originX + contentWidth + rightMargin - width`. For example,
                // origin 0, content 3000, margin 16 and width 1100 give contentX 1916.
                cards->setProperty("contentX", cards->property("originX").toReal() +
                                                   cards->property("contentWidth").toReal() +
                                                   cards->property("rightMargin").toReal() -
                                                   cards->width());
            }
        }
    };
    return {fileName, boardScene(""), {}, ConnectionState::connected(), place, settle};
}

// The status sheet of the first participant of lane `lane` over the board; once it has opened,
// `actions` run on its controller (`sheet`) through `actOnSheet` (the scene's settle hook).
QByteArray sheetScene(int lane, const QByteArray& actions) {
    // Opening the sheet waits for `Qt.callLater`, so it runs after creation has finished. `act()`
    // holds the scene's actions and runs only when `actOnSheet` calls it from the settle hook.
    return "import QtQuick\nimport Vantaline.Queue\n"
           "QueueManagementView {\n"
           "    id: board\n"
           "    Component.onCompleted: Qt.callLater(() => board.controller.openStatusView("
           "board.controller.lanes[" +
           QByteArray::number(lane) +
           "].firstParticipant))\n"
           "    function act() {\n"
           "        const sheet = statusView.controller;\n" +
           actions +
           "    }\n"
           "}\n";
}

// Runs after the first settle, by which time the sheet opened through `callLater` is shown. It
// calls `act` with no arguments.
void actOnSheet(QQuickWindow&, QQuickItem& root) {
    QMetaObject::invokeMethod(&root, "act");
}

// Every device of the board's fixture reports the same `device`, worn by its participant, whose
// study information Korvix reports as `readiness` (the board keeps only participants that Korvix
// names).
void publishSheetStatus(ModelContext& context, KorvixServiceDouble& service, DeviceFixture device,
                        const QString& readiness, bool canStart) {
    // The status carries the current time as its timestamp.
    StatusFixture status{.tsMs = QDateTime::currentMSecsSinceEpoch()};
    QList<ParticipantFixture> hosts;
    // Participants without a device are left out of the status. After `placeBoardParticipants`,
    // all eleven of the board's participants have devices 1 to 11.
    for (Participant* participant : context.fetchAll<Participant>()) {
        if (!participant->deviceID()) {
            continue;
        }
        // The wearer id is the participant's UUID as uppercase text. The participant code goes
        // into the metadata, or an empty string if the participant has none.
        const WearerFixture wearer{
            .wearerId = uppercaseUuidText(participant->id()),
            .wearerName = participant->name(),
            .queuePosition = participant->queuePosition(),
            .metadata = {{QStringLiteral("participant_code"),
                          participant->participantCode().value_or(QString())}}};
        // `device` is this function's own copy. Each pass sets only its id and alias and appends a
        // copy, so every device shares the battery, recording status, quality and heart rate given
        // by the caller.
        device.deviceId = *participant->deviceID();
        device.alias = QStringLiteral("Chest strap %1").arg(device.deviceId);
        status.devices.append(device);
        ReadinessFixture ready{.provisioningStatus = readiness, .canStartRecording = canStart};
        // Only a "failed" readiness carries an error message.
        if (readiness == QLatin1String("failed")) {
            ready.lastErrorMessage = QStringLiteral("Device did not confirm the study info");
        }
        // The stage Korvix reports is derived from the participant's phase.
        hosts.append(ParticipantFixture{.deviceId = device.deviceId,
                                        .stage = phase::korvixStage(participant->phase()),
                                        .wearer = wearer,
                                        .studyInfoReadiness = ready});
    }
    status.participants = hosts;
    service.publishStatus(status.toJson());
    // The sheet's own lookup finds what the status says.
    service.availabilityRefresh.answer = deviceRules::recordingAvailability(
        service.currentStatus(), device.deviceId, ParticipantReference{});
}

// A signature drawn with the mouse across the item named `padName`, as a person signs.
void signWithTheMouse(QQuickWindow& window, QQuickItem& root, const QString& padName) {
    // Found among QObject descendants by object name. If the pad is missing, a message is printed
    // and nothing is drawn.
    auto* pad = root.findChild<QQuickItem*>(padName);
    if (!pad) {
        std::fprintf(stderr, "no %s to sign on\n", qPrintable(padName));
        return;
    }
    // Points are fractions of the pad's width and height, so the signature scales with the pad: a
    // zig-zag of eighteen points and a four-point underline.
    const QList<QPointF> strokes[] = {
        {{0.08, 0.70},
         {0.12, 0.35},
         {0.16, 0.22},
         {0.19, 0.40},
         {0.20, 0.72},
         {0.24, 0.45},
         {0.30, 0.38},
         {0.34, 0.62},
         {0.38, 0.48},
         {0.44, 0.42},
         {0.47, 0.66},
         {0.52, 0.30},
         {0.55, 0.65},
         {0.60, 0.50},
         {0.66, 0.46},
         {0.70, 0.62},
         {0.76, 0.40},
         {0.80, 0.66}},
        {{0.10, 0.80}, {0.40, 0.76}, {0.70, 0.78}, {0.86, 0.74}},
    };
    // Tags the synthetic events with the system's primary pointing device.
    const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
    // Maps a fraction to pad coordinates and then to scene coordinates. For example, (0.5, 0.5) on
    // a 400×200 pad is (200, 100) in the pad.
    auto send = [&](QEvent::Type type, QPointF relative, Qt::MouseButtons buttons) {
        const QPointF scene =
            pad->mapToScene(QPointF(relative.x() * pad->width(), relative.y() * pad->height()));
        // The event's button is always the left one; `buttons` gives the held state. `sendEvent`
        // delivers each event to the window synchronously, in order.
        QMouseEvent event(type, scene, scene, window.mapToGlobal(scene), Qt::LeftButton, buttons,
                          Qt::NoModifier, mouse);
        QCoreApplication::sendEvent(&window, &event);
    };
    for (const QList<QPointF>& stroke : strokes) {
        // Each stroke is a press at its first point, a move to every point (the first included)
        // and a release at its last point with no button held.
        send(QEvent::MouseButtonPress, stroke.first(), Qt::LeftButton);
        for (const QPointF& point : stroke) {
            send(QEvent::MouseMove, point, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, stroke.last(), Qt::NoButton);
    }
}

// Scrolls the consent form so that the item named `name` shows near its top.
void scrollConsentTo(QQuickItem& root, const QString& name) {
    // Both are found by object name. If either is missing, nothing scrolls.
    auto* scroller = root.findChild<QQuickItem*>(QStringLiteral("consentScroll"));
    auto* item = root.findChild<QQuickItem*>(name);
    if (!scroller || !item) {
        return;
    }
    // Positions are measured in the flickable's content item, the coordinate space that `contentY`
    // scrolls.
    auto* content = scroller->property("contentItem").value<QQuickItem*>();
    // The item's top, less 24 px of space above it.
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y() - 24;
    // The largest scroll offset. It is negative when the content is shorter than the view.
    const qreal bottom = scroller->property("contentHeight").toReal() - scroller->height();
    // Clamped to the range from 0 to the largest offset. `max` keeps that range valid when content
    // is short. For example, content 2000 and height 820 give a limit of 1180, so an item at 1500
    // scrolls to 1180 and not to 1476.
    scroller->setProperty("contentY", std::clamp(top, 0.0, std::max(0.0, bottom)));
}

QObject* consentController(QQuickItem& root) {
    return root.findChild<QObject*>(QStringLiteral("informedConsentController"));
}

// Every statement answered (statement 3 No), a name and an address.
void fillInConsent(QQuickItem& root) {
    // Each consent statement is answered by its id: statement 3 gets No and every other one gets
    // Yes.
    QObject* controller = consentController(root);
    for (const ConsentItem& item : consentItems()) {
        // Both `Q_ARG` types must match the parameter types of `toggleConsentAnswer` for the call
        // to be made.
        QMetaObject::invokeMethod(controller, "toggleConsentAnswer", Q_ARG(int, item.id),
                                  Q_ARG(InformedConsentController::Answer,
                                        item.id == 3 ? InformedConsentController::Answer::No
                                                     : InformedConsentController::Answer::Yes));
    }
    // Set as properties, as the form's fields would set them.
    controller->setProperty("fullName", QStringLiteral("Ada Lovelace"));
    controller->setProperty("email", QStringLiteral("ada@example.org"));
}

// The same questionnaire's first question in Dutch.
const char* const runnerQuestionnaireDutch = R"({"version": 6, "language": "nl", "title": "Fixture",
  "slots": [{"id": "q1", "title": "Vragenlijst 1",
    "introText": "Deze vragen gaan over hoe je je deze week voelde. Er zijn geen goede of foute antwoorden.",
    "explainerMap": {"evening": "De volgende vragen gaan over gisteravond."},
    "questions": [
    {"id": "relax", "text": "Wat deed je gisteravond om te ontspannen?", "type": "open", "section": "evening"}
  ]}]})";

// The hosts the settings card's connection page lists: found by the scenes' own sources, so that
// the tool sends no probe anywhere.
class FixtureDiscoveryTransport final : public KorvixDiscoveryTransport {
public:
    // Each browse or probe ignores its timeout argument and returns a fixed list at once. Lab A is
    // reported both here and by the UDP probe, so the page shows one host found by more than one
    // source.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> browseBonjour(double) override {
        co_return QList<KorvixDiscoveryCandidate>{
            {QStringLiteral("Korvix Lab A"), QStringLiteral("korvix.local"), 18080,
             QStringLiteral("2f9c1e7a"), QStringLiteral("v1.1"), KorvixDiscoverySource::both}};
    }
    // Two hosts, one of which Bonjour also reports.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeUDP(double) override {
        co_return QList<KorvixDiscoveryCandidate>{
            {QStringLiteral("Korvix Lab A"), QStringLiteral("korvix.local"), 18080,
             QStringLiteral("2f9c1e7a"), QStringLiteral("v1.1"), KorvixDiscoverySource::udpProbe},
            {QStringLiteral("Korvix Desk 3"), QStringLiteral("192.168.1.43"), 18080,
             QStringLiteral("b71d04c2"), QStringLiteral("v1"), KorvixDiscoverySource::udpProbe}};
    }
    // A host on a different port that only the HTTP probe finds.
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeHTTP(double) override {
        co_return QList<KorvixDiscoveryCandidate>{
            {QStringLiteral("Korvix Spare"), QStringLiteral("192.168.1.20"), 18090,
             QStringLiteral("korvix.discovery"), QStringLiteral("v1"),
             KorvixDiscoverySource::httpProbe}};
    }
};

// Korvix's status for the settings card's device pages: five devices in every state the cards
// show, out of order so that the natural sort shows.
const char* const settingsStatus = R"({
  "kind": "ingress.status", "api_version": "v1.1", "ts_ms": 1765900000000,
  "devices": [
    {"device_id": 10, "alias": "Chest 10", "battery": 18, "quality": 38,
     "recording_status": {"status": "online_idle", "acquiring": false, "sd_ok": true,
                          "stale": false}},
    {"device_id": 2, "alias": "Chest 2", "battery": 64, "quality": 71, "hr_bpm": 84,
     "recording_status": {"status": "online_recording", "acquiring": true, "sd_ok": true,
                          "stale": false, "finalize_seq": 3, "last_seen_ms": 1765899995000},
     "main_confirmed_ms": 1765899970000},
    {"device_id": 1, "alias": "Chest 1", "battery": 92, "quality": 88, "hr_bpm": 72,
     "recording_status": {"status": "online_idle", "acquiring": false, "sd_ok": true,
                          "stale": false, "last_seen_ms": 1765899998000},
     "wearer": {"wearer_id": "P-101", "wearer_name": "Chen Wei", "queue_position": 1,
                "electrode_distance_cm": 17.5,
                "metadata": {"participant_code": "P-101", "electrode_distance_cm": "17.5"}}},
    {"device_id": 3, "alias": "Chest 3",
     "recording_status": {"status": "online", "acquiring": false, "sd_ok": false,
                          "stale": true}},
    {"device_id": 5, "battery": 45, "phase_status": "preparation"}
  ],
  "participants": [
    {"device_id": 1, "stage": "anticipation",
     "wearer": {"wearer_id": "P-101", "wearer_name": "Chen Wei", "queue_position": 1,
                "electrode_distance_cm": 17.5,
                "metadata": {"participant_code": "P-101", "electrode_distance_cm": "17.5"}}},
    {"device_id": 2, "stage": "active", "main_confirmed_ms": 1765899970000,
     "wearer": {"wearer_id": "P-103", "wearer_name": "Dana Kowalski", "queue_position": 1}}
  ]
})";

// The board's participants, with the anticipation timers `anticipationLeftS` seconds from their
// end and the cooldown timers 74 s from theirs; Korvix's status of `settingsStatus`.
void placeSettingsFixtures(ModelContext& context, KorvixServiceDouble& service,
                           qint64 anticipationLeftS) {
    // Builds on the board fixture, so the settings pages list those participants.
    placeBoardParticipants(context, service);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The timer store installed for the app; its timers are cleared below.
    PhaseTimerStore* timers = PhaseTimerStoreSingleton::instance;
    int anticipation = 0;
    for (Participant* participant : context.fetchAll<Participant>()) {
        // Both stored timers are cleared for every participant, so the countdowns follow the times
        // set below rather than any started in earlier scenes.
        timers->clearTimer(participant, Phase::anticipation);
        timers->clearTimer(participant, Phase::cooldown);
        // The k-th anticipation participant (counting from 0) entered `(120 − left)` s ago, less k
        // × 30 s. With 25 s left, the first entered 95 s ago and the second 65 s ago; with 7 s
        // left, the first entered 113 s ago.
        if (participant->phase() == Phase::anticipation) {
            // The first ends soonest; the others later.
            participant->setPhaseEnteredAtMs(now - (120 - anticipationLeftS) * 1000 +
                                             anticipation++ * 30'000);
        } else if (participant->phase() == Phase::cooldown) {
            // A cooldown runs from the recovery timer's start.
            participant->setRecoveryTimerStartedAtMs(now - 46'000);
        }
    }
    context.save();
    // Korvix's status is replaced by `settingsStatus`.
    service.publishStatus(Json::parse(settingsStatus));
}

// What anyone on the study's LAN can make Korvix report: a megabyte of a text.
QString megabyteOf(const QString& unit) {
    // Repeats the unit ⌊1,000,000 ÷ its UTF-8 byte count⌋ times, so the UTF-8 size stays at or
    // under a megabyte. For example, "P-0107" is 6 bytes and gives 166,666 copies (999,996 bytes).
    // The unit must not be empty.
    return unit.repeated(1'000'000 / unit.toUtf8().size());
}

// A participant first in onboarding whose name, code and emoji are a megabyte long, on device 9
// whose alias is too, beside the board's participants; Korvix reports them so.
void placeHugeTextParticipant(ModelContext& context, KorvixServiceDouble& service) {
    placeBoardParticipants(context, service);
    // Trimming drops the trailing space of the last "Ada Park " copy.
    const QString name = megabyteOf(QStringLiteral("Ada Park ")).trimmed();
    const QString code = megabyteOf(QStringLiteral("P-0107"));
    const QString emoji = megabyteOf(QStringLiteral("\U0001F98A"));
    // A new participant with an emoji, at queue position 0 on device 9, a device none of the
    // board's participants uses.
    auto* participant = new Participant(QUuid::createUuid(), name, QColor(255, 45, 85), emoji);
    participant->setParticipantCode(code);
    participant->setPhase(Phase::onboarding);
    participant->setQueuePosition(0);
    participant->setDeviceID(9);
    context.insert(participant);
    context.save();
    // This status names only device 9 and this wearer.
    StatusFixture status{.tsMs = QDateTime::currentMSecsSinceEpoch()};
    status.devices = {DeviceFixture{
        .deviceId = 9, .alias = megabyteOf(QStringLiteral("Chest strap ")), .battery = 80}};
    // The wearer's metadata carries the same huge code and emoji, with the visual identity set to
    // emoji.
    status.participants = QList<ParticipantFixture>{ParticipantFixture{
        .deviceId = 9,
        .stage = QStringLiteral("preparation"),
        .wearer =
            WearerFixture{.wearerId = uppercaseUuidText(participant->id()),
                          .wearerName = name,
                          .queuePosition = 0,
                          .metadata = {{QStringLiteral("participant_code"), code},
                                       {QStringLiteral("visual_identity"), QStringLiteral("emoji")},
                                       {QStringLiteral("emoji"), emoji}}}}};
    service.publishStatus(status.toJson());
}

// The settings card over an empty screen, on `section`.
QByteArray settingsCardScene(const QByteArray& section) {
    // `section` goes between QML quotes as the card's selected section, for example "timers" or
    // "allDevices".
    return "import QtQuick\nimport Vantaline.Ui\nimport Vantaline.Settings\n"
           "Rectangle {\n"
           "    color: Theme.systemGroupedBackground\n"
           "    SettingsCardOverlay {\n"
           "        anchors.fill: parent\n"
           "        selectedSection: \"" +
           section + "\"\n    }\n}\n";
}

// The full-screen anticipation countdown.
QByteArray anticipationOverlayScene() {
    // The overlay reads the timers through the `timers` id. `showAnticipationOverlay` is set to
    // true, so the countdown is shown as soon as the scene is built.
    return "import QtQuick\nimport Vantaline.Ui\nimport Vantaline.Participants\n"
           "import Vantaline.Settings\n"
           "Rectangle {\n"
           "    color: Theme.systemGroupedBackground\n"
           "    TimersSettings {\n"
           "        id: timers\n"
           "        modelContext: ModelContext\n"
           "        phaseTimerStore: PhaseTimerStore\n"
           "        showAnticipationOverlay: true\n"
           "    }\n"
           "    AnticipationTimerOverlay { timers: timers }\n"
           "}\n";
}

// Scenes run in list order against one store and one service, and what each `prepare` changes
// stays for the scenes after it. That is why some scenes must come last.
QList<Scene> scenes() {
    // The four root scenes share this QML and differ only in the connection the service reports.
    const QByteArray root = "import Vantaline.App\nContentView {}\n";
    // Settings scenes use 25 s left on the first anticipation timer. The red overlay scene below
    // uses 7 s.
    const auto settingsFixtures = [](ModelContext& context, KorvixServiceDouble& service) {
        placeSettingsFixtures(context, service, 25);
    };
    return {
        {"root-disconnected.png", root, {}, ConnectionState::disconnected()},
        {"root-connecting.png", root, {}, ConnectionState::connecting()},
        {"root-connected.png", root, {}, ConnectionState::connected()},
        {"root-error.png",
         root,
         {},
         ConnectionState::error(QStringLiteral("health check failed on every host"))},
        {"root-settings-card.png",
         "import QtQuick\nimport Vantaline.App\nimport Vantaline.Settings\n"
         "ContentView {\n"
         "    Component.onCompleted: SettingsPresenter.present()\n"
         "    Component.onDestruction: SettingsPresenter.dismiss()\n"
         "}\n",
         {},
         ConnectionState::connected()},
        {"home-code-alert.png",
         "import QtQuick\nimport Vantaline.Ui\n"
         "Rectangle {\n"
         "    color: Theme.systemGroupedBackground\n"
         "    PasswordProtectedHomeButton { x: 10; y: 10; showAlert: true }\n"
         "}\n",
         {}},
        {"participant-avatars.png",
         "import QtQuick\nimport Vantaline.Ui\nimport Vantaline.Participants\n"
         "Rectangle {\n"
         "    color: Theme.systemGroupedBackground\n"
         "    Row {\n"
         "        x: 40; y: 40; spacing: 24\n"
         "        Repeater {\n"
         "            model: ParticipantListModel { modelContext: ModelContext }\n"
         "            Column {\n"
         "                required property string name\n"
         "                required property string displayCode\n"
         "                required property var picture\n"
         "                required property string emoji\n"
         "                required property color color\n"
         "                spacing: 4\n"
         "                ParticipantAvatar {\n"
         "                    anchors.horizontalCenter: parent.horizontalCenter\n"
         "                    name: parent.name; picture: parent.picture\n"
         "                    emoji: parent.emoji; color: parent.color\n"
         "                }\n"
         "                PlainLabel {\n"
         "                    anchors.horizontalCenter: parent.horizontalCenter\n"
         "                    text: parent.name; color: parent.color\n"
         "                }\n"
         "            }\n"
         "        }\n"
         "    }\n"
         "}\n",
         {}},
        runnerScene("runner-open-text.png", "q1", 0,
                    "        controller.draftAnswer = \"Read a book in the park\";\n"),
        runnerScene("runner-range.png", "q1", 1, "        controller.draftRangeValue = 2;\n"),
        runnerScene("runner-single-choice-other.png", "q1", 2,
                    "        controller.selectSingleChoiceOption(\"Other\");\n"
                    "        controller.draftOpenText = \"Only after the summer\";\n"),
        runnerScene("runner-multi-choice.png", "q1", 3,
                    "        controller.toggleMultipleChoiceOption(\"Walking\");\n"
                    "        controller.toggleMultipleChoiceOption(\"Other:\");\n"
                    "        controller.setOpenText(\"Other:\", \"Tennis with friends\");\n"),
        runnerScene("runner-section-header.png", "q1", 4, ""),
        runnerScene("runner-closing-text.png", "q1", 5, ""),
        runnerScene("runner-info-popup.png", "q1", 1, "        controller.showQuestionInfo();\n"),
        runnerScene("runner-intake-number.png", "q0", 1,
                    "        controller.draftAnswer = \"12a\";\n"),
        runnerScene("runner-skip-alert.png", "q1", 0, "        controller.goToNextPage();\n"),
        runnerScene("runner-test-complete.png", "q2", 0,
                    "        controller.proceedToNextPage();\n"
                    "        controller.proceedToNextPage();\n",
                    "    isTestMode: true\n"),
        {"queue-board.png",
         boardScene(""),
         {},
         ConnectionState::connected(),
         placeBoardParticipants},
        {"queue-board-edit-mode.png",
         boardScene("        board.controller.beginEditing(board.controller.lanes[1]"
                    ".firstParticipant);\n"),
         {},
         ConnectionState::connected(),
         placeBoardParticipants},
        {"queue-board-drag.png",
         boardScene("        const lane = board.controller.lanes[1];\n"
                    "        board.controller.beginCardDrag(lane.firstParticipant, 520, 430);\n"),
         {},
         ConnectionState::connected(),
         placeBoardParticipants},
        {"queue-board-banner.png",
         boardScene(""),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             // The board fixture is placed first; the error comes later.
             placeBoardParticipants(context, service);
             // The board shows errors that arrive while it is shown.
             QTimer::singleShot(0, &service, [&service] {
                 // The empty command is a named local: g++ 12 at -O2 takes an empty optional
                 // built inside the call for a read of uninitialised memory.
                 const std::optional<QString> noCommand;
                 // The single shot is queued with the service as its context. It fires only once
                 // `render` runs the event loop, so the 409 "stage_conflict" error arrives while
                 // the board is shown. The next board scene's `placeBoardParticipants` clears it
                 // again.
                 service.setLastStageMoveError(KorvixError::envelope(
                     409, QString(), QStringLiteral("stage_conflict"),
                     QStringLiteral("Device 3 is still recording the previous stage."), noCommand));
             });
         }},
        {"queue-board-delete-alert.png",
         // Once the board is in its window, where the alert opens.
         boardScene("        Qt.callLater(() => board.controller.requestDelete("
                    "board.controller.lanes[4].firstParticipant));\n"),
         {},
         ConnectionState::connected(),
         placeBoardParticipants},
        {"picker-list.png",
         "import Vantaline.Questionnaires\nPickParticipantView { title: \"Questionnaires\" }\n",
         {},
         ConnectionState::connected(),
         placePickerParticipants,
         [](QQuickWindow&, QQuickItem& root) {
             // Selects a row by name, then moves the list to its end by calling
             // `positionViewAtEnd` on "participantList".
             choosePickerRow(root, QStringLiteral("Chen Wei"));
             // Down to the participants further on, the one with all done last.
             QMetaObject::invokeMethod(root.findChild<QObject*>(QStringLiteral("participantList")),
                                       "positionViewAtEnd");
         }},
        {"picker-completion.png",
         "import Vantaline.Questionnaires\nPickParticipantView { title: \"Questionnaires\" }\n",
         {},
         ConnectionState::connected(),
         placePickerParticipants,
         [](QQuickWindow&, QQuickItem& root) {
             // The participant must be selected first, because `startSelectedQuestionnaire` starts
             // the questionnaire of the selected row.
             choosePickerRow(root, QStringLiteral("Dana Kowalski"));
             QMetaObject::invokeMethod(pickerController(root), "startSelectedQuestionnaire");
         }},
        {"queue-board-full-lane.png",
         boardScene(""),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             // The board fixture, then fourteen grey guests in onboarding.
             placeBoardParticipants(context, service);
             // More participants in onboarding than its lane shows.
             for (int i = 1; i <= 14; ++i) {
                 auto* participant =
                     new Participant(QUuid::createUuid(), QStringLiteral("Guest %1").arg(i),
                                     QColor(142, 142, 147), std::nullopt);
                 participant->setPhase(Phase::onboarding);
                 // Positions 101 to 114 come after the board's own, so the guests follow its
                 // onboarding card. No cleanup is registered, unlike `fullButtonLanesScene`.
                 participant->setQueuePosition(100 + i);
                 context.insert(participant);
             }
             context.save();
         },
         [](QQuickWindow&, QQuickItem& root) {
             // The lane scrolled part of the way, as a flick leaves it.
             if (auto* cards = itemNamed(root, QStringLiteral("laneCards"))) {
                 // Sets a fixed offset on the first "laneCards" that `itemNamed` finds, if any.
                 cards->setProperty("contentX", 640);
             }
         }},
        // The active lane's cards over its start-presenting button, the cooldown lane's
        // start-resting button over its cards; then both lanes scrolled to their end, where the
        // last card stands clear of the button.
        fullButtonLanesScene("queue-board-full-button-lanes.png", false),
        fullButtonLanesScene("queue-board-full-button-lanes-end.png", true),
        {"status-sheet-recording.png",
         sheetScene(2, ""),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             placeBoardParticipants(context, service);
             // Every participant gets a 12 cm electrode distance before the status is published.
             for (Participant* participant : context.fetchAll<Participant>()) {
                 participant->setElectrodeDistanceCm(12);
             }
             // Every device online and acquiring, with battery, quality and heart rate; study
             // information verified and recording startable.
             publishSheetStatus(
                 context, service,
                 DeviceFixture{.battery = 76,
                               .recordingStatus =
                                   RecordingFixture{.status = "online", .acquiring = true},
                               .quality = 88,
                               .hrBpm = 74},
                 "verified", true);
         },
         actOnSheet},
        {"status-sheet-problems.png",
         sheetScene(3, "        sheet.resendStudyInfo();\n"),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             placeBoardParticipants(context, service);
             for (Participant* participant : context.fetchAll<Participant>()) {
                 participant->setElectrodeDistanceCm(12.5);
             }
             // The wearer update is refused, so the sheet's `resendStudyInfo` in this scene's
             // actions gets a refusal.
             service.wearerUpdate.answer = {false, std::nullopt};
             // Every device offline with low battery, and readiness "failed", which adds the error
             // message in `publishSheetStatus`.
             publishSheetStatus(
                 context, service,
                 DeviceFixture{.battery = 12,
                               .recordingStatus =
                                   RecordingFixture{.status = "offline", .acquiring = false},
                               .quality = 52},
                 "failed", false);
         },
         actOnSheet},
        {"status-sheet-emoji.png",
         sheetScene(0, "        sheet.avatarButtonTapped();\n"
                       "        sheet.showAvatarEditOptions = false;\n"
                       "        sheet.chooseEmoji(sheet.emojiChoices[6]);\n"
                       "        sheet.showEmojiChoices = true;\n"),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             placeBoardParticipants(context, service);
             // Devices online with quality 80 and no heart rate; verified and startable.
             publishSheetStatus(
                 context, service,
                 DeviceFixture{.recordingStatus = RecordingFixture{.status = "online"},
                               .quality = 80},
                 "verified", true);
         },
         actOnSheet},
        {"status-sheet-comment.png",
         sheetScene(1, "        sheet.commentText = \"Electrode pad replaced at 10:40; the "
                       "participant reported the strap felt loose during the anticipation "
                       "phase, so we tightened it one notch.\";\n"
                       "        sheet.beginEditing(\"name\");\n"),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             placeBoardParticipants(context, service);
             // Online, acquiring, quality 91 at 68 bpm.
             publishSheetStatus(
                 context, service,
                 DeviceFixture{.recordingStatus =
                                   RecordingFixture{.status = "online", .acquiring = true},
                               .quality = 91,
                               .hrBpm = 68},
                 "verified", true);
         },
         actOnSheet},
        {"consent-empty.png", "import Vantaline.Consent\nInformedConsentView {}\n", {}},
        {"consent-filled.png",
         "import Vantaline.Consent\nInformedConsentView {}\n",
         {},
         ConnectionState::disconnected(),
         {},
         [](QQuickWindow& window, QQuickItem& root) {
             // The form is filled and scrolled before signing, so the pen lands on the pad's
             // scrolled position.
             fillInConsent(root);
             scrollConsentTo(root, QStringLiteral("fullNameField"));
             window.grabWindow(); // lays the scrolled form out before the pen comes down
             signWithTheMouse(window, root, QStringLiteral("signaturePad"));
         }},
        {"consent-statements.png",
         "import Vantaline.Consent\nInformedConsentView {}\n",
         {},
         ConnectionState::disconnected(),
         {},
         [](QQuickWindow&, QQuickItem& root) {
             // Filled in, then scrolled so that "permissionsCard" is near the top.
             fillInConsent(root);
             scrollConsentTo(root, QStringLiteral("permissionsCard"));
         }},
        {"consent-email-error.png",
         "import Vantaline.Consent\nInformedConsentView {}\n",
         {},
         ConnectionState::disconnected(),
         {},
         [](QQuickWindow&, QQuickItem& root) {
             // Only name and email are set, and the email has no dot after the @. The statements
             // stay unanswered.
             consentController(root)->setProperty("fullName", QStringLiteral("Ada Lovelace"));
             consentController(root)->setProperty("email", QStringLiteral("ada@example"));
             scrollConsentTo(root, QStringLiteral("fullNameField"));
         }},
        {"consent-alert.png",
         "import Vantaline.Consent\nInformedConsentView {}\n",
         {},
         ConnectionState::disconnected(),
         {},
         [](QQuickWindow&, QQuickItem& root) {
             fillInConsent(root);
             // The email is overridden after `fillInConsent`, then the form is submitted with it.
             consentController(root)->setProperty("email", QStringLiteral("ada@example"));
             QMetaObject::invokeMethod(consentController(root), "submitConsent");
         }},
        {"consent-capture.png",
         "import Vantaline.Consent\n"
         "InformedConsentView { usesInlineSignaturePad: false; showSignatureCapture: true }\n",
         {},
         ConnectionState::disconnected(),
         {},
         [](QQuickWindow& window, QQuickItem& root) {
             // This variant draws on the separate capture pad, found by its own name.
             signWithTheMouse(window, root, QStringLiteral("captureSignaturePad"));
         }},
        runnerScene("runner-frame-intro-banner.png", "q1", 0, ""),
        runnerScene("runner-ending.png", "q1", 0,
                    "        for (let i = 0; i < 6; ++i)\n"
                    "            controller.proceedToNextPage();\n"),
        {"runner-ending-not-sent.png", notSentEndingScene(1), {}},
        {"runner-ending-not-sent-twice.png", notSentEndingScene(2), {}},
        {"runner-ending-sending.png", notSentEndingScene(1, "; submitting: true"), {}},
        intakeScene("intake-device-list.png", "        controller.selectQ0Device(0);\n"),
        intakeScene("intake-photo-no-camera.png", intakeAnswers(photoConsent)),
        intakeScene("intake-emoji-choice.png",
                    intakeAnswers(emojiConsent) + "        controller.selectSingleChoiceOption(\"" +
                        QByteArray("\U0001F525") + "\");\n"),
        intakeScene("intake-ending-before-add.png", intakeAnswers(emojiConsent) + intakeEmojiToEnd),
        intakeScene("intake-ending-add-blocked.png",
                    QByteArray(intakeAnswers(emojiConsent)).replace("\"4\"", "\"4.5\"") +
                        intakeEmojiToEnd),
        intakeNotReceivedScene(),
        intakeScene("intake-ending-ready.png",
                    intakeAnswers(emojiConsent) + intakeEmojiToEnd +
                        "        controller.intake.addQ0Participant();\n"),
        intakeScene("intake-ending-recording.png",
                    intakeAnswers(emojiConsent) + intakeEmojiToEnd +
                        "        controller.intake.addQ0Participant();\n"
                        "        controller.intake.startQ0RecordingAfterAdd();\n"),
        intakeScene("intake-ending-failed.png",
                    intakeAnswers(emojiConsent) + intakeEmojiToEnd +
                        "        controller.intake.addQ0Participant();\n"
                        "        controller.intake.startQ0RecordingAfterAdd();\n",
                    false),
        // Last: it leaves Dutch active.
        runnerScene("runner-dutch.png", "q1", 0,
                    "        controller.questionnaireLanguage = \"nl\";\n"),
        // Last: the settings fixtures publish a status of their own, which the screens above
        // would reconcile their participants against.
        {"settings-timers.png",
         settingsCardScene("timers"),
         {},
         ConnectionState::connected(),
         settingsFixtures},
        {"settings-questionnaires.png",
         settingsCardScene("questionnaires"),
         {},
         ConnectionState::connected(),
         settingsFixtures},
        {"settings-connection.png",
         settingsCardScene("korvixConnection"),
         {},
         ConnectionState::connected(),
         settingsFixtures},
        {"settings-all-devices.png",
         settingsCardScene("allDevices"),
         {},
         ConnectionState::connected(),
         settingsFixtures},
        {"settings-contact.png",
         settingsCardScene("contact"),
         {},
         ConnectionState::connected(),
         settingsFixtures},
        {"settings-anticipation-blue.png",
         anticipationOverlayScene(),
         {},
         ConnectionState::connected(),
         settingsFixtures},
        {"settings-anticipation-red.png",
         anticipationOverlayScene(),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             // 7 s left on the first anticipation timer, against 25 s in the blue scene.
             placeSettingsFixtures(context, service, 7);
         }},
        // Answers Korvix has not taken (near the end: the marks stay in the fixture store): on
        // the picker's rows, one of them chosen, and on the status sheet with its "Send
        // answers", before and after a send that failed.
        {"picker-not-sent.png",
         "import Vantaline.Questionnaires\nPickParticipantView { title: \"Questionnaires\" }\n",
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             // The picker fixture, then q1 answers marked not sent for one participant and q2
             // answers for another.
             placePickerParticipants(context, service);
             placeNotSentAnswers(context, {QStringLiteral("Chen Wei")}, QuestionnaireSlot::q1);
             placeNotSentAnswers(context, {QStringLiteral("Dana Kowalski")}, QuestionnaireSlot::q2);
             // Korvix names them all (the settings and intake scenes' statuses do not): the
             // picker's reconciliation keeps them.
             service.statusRefresh.answer = std::nullopt;
             // Only participants with a device are named in the status. The all-done participant
             // added by the picker fixture has none.
             publishSheetStatus(
                 context, service,
                 DeviceFixture{.recordingStatus = RecordingFixture{.status = "online"}}, "verified",
                 true);
         },
         [](QQuickWindow&, QQuickItem& root) {
             // Opens the row whose answers are marked as not-sent q2.
             choosePickerRow(root, QStringLiteral("Dana Kowalski"));
         }},
        {"status-sheet-not-sent.png",
         sheetScene(1, ""),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             // Collects the names of everyone in anticipation, so that each of them gets not-sent
             // q1 answers.
             placeBoardParticipants(context, service);
             QStringList anticipation;
             for (Participant* participant : context.fetchAll<Participant>()) {
                 if (participant->phase() == Phase::anticipation) {
                     anticipation.append(participant->name());
                 }
             }
             // Marks q1 as not sent for the collected names; participants already marked keep
             // their own answers.
             placeNotSentAnswers(context, anticipation, QuestionnaireSlot::q1);
             publishSheetStatus(
                 context, service,
                 DeviceFixture{.recordingStatus = RecordingFixture{.status = "online"},
                               .quality = 80},
                 "verified", true);
         },
         actOnSheet},
        {"status-sheet-not-sent-failed.png",
         sheetScene(1, "        sheet.sendAnswers(\"q1\");\n"),
         {},
         ConnectionState::connected(),
         [](ModelContext& context, KorvixServiceDouble& service) {
             // No not-sent answers are placed here. This scene relies on the marks made by the
             // previous scene, which stay in the store.
             placeBoardParticipants(context, service);
             // The submission is refused, so the `sendAnswers("q1")` action ends as a failed send.
             service.submission.answer = false;
             publishSheetStatus(
                 context, service,
                 DeviceFixture{.recordingStatus = RecordingFixture{.status = "online"},
                               .quality = 80},
                 "verified", true);
         },
         actOnSheet},
        // A host's megabyte of name, code, emoji and alias, shown cut (last: Korvix's status
        // names only that wearer, so the board's reconciliation removes every other participant).
        {"queue-board-huge-texts.png",
         boardScene(""),
         {},
         ConnectionState::connected(),
         placeHugeTextParticipant},
        {"status-sheet-huge-texts.png",
         sheetScene(0, ""),
         {},
         ConnectionState::connected(),
         placeHugeTextParticipant,
         actOnSheet},
        {"settings-all-devices-huge-texts.png",
         settingsCardScene("allDevices"),
         {},
         ConnectionState::connected(),
         placeHugeTextParticipant,
         [](QQuickWindow&, QQuickItem& root) {
             // Emits the disclosure's `clicked` signal through `invokeMethod`, if the item is
             // found, to open the values.
             if (auto* disclosure = itemNamed(root, QStringLiteral("allDeviceValuesDisclosure"))) {
                 QMetaObject::invokeMethod(disclosure, "clicked");
             }
         }},
    };
}

// The signed consent PDF of a fixture form, rendered to a PNG by poppler's pdftoppm.
bool renderConsentPdf(const QString& output, const QString& sandbox) {
    // A fixed form: date, name, email, items 0, 1, 2 and 4 checked, item 3 declined, and a
    // two-stroke signature in absolute points.
    SignedConsent consent{
        .consentDate = QDateTime(QDate(2026, 12, 16), QTime(14, 5, 9)),
        .fullName = QStringLiteral("Ada Lovelace"),
        .email = QStringLiteral("ada@example.org"),
        .items = consentItems(),
        .checkedItems = {0, 1, 2, 4},
        .declinedItems = {3},
        .signatureDrawing = SignatureDrawing(
            {{QPointF(10, 80), QPointF(30, 30), QPointF(45, 15), QPointF(55, 50), QPointF(60, 95),
              QPointF(80, 55), QPointF(100, 48), QPointF(115, 80), QPointF(135, 60),
              QPointF(160, 52), QPointF(170, 85), QPointF(190, 35), QPointF(200, 82),
              QPointF(220, 62), QPointF(245, 56), QPointF(260, 78), QPointF(285, 48)},
             {QPointF(20, 105), QPointF(140, 100), QPointF(250, 102), QPointF(300, 96)}}),
    };
    // The PDF is written into the sandbox, so only the PNG reaches the output folder.
    const QString pdfPath = QDir(sandbox).filePath(QStringLiteral("consent.pdf"));
    QFile pdf(pdfPath);
    const QByteArray data = ConsentPdfRenderer::render(consent);
    // Fails if the file cannot be opened or the write is short.
    if (!pdf.open(QIODevice::WriteOnly) || pdf.write(data) != data.size()) {
        return false;
    }
    // Closed, so the data is flushed before `pdftoppm` reads the file.
    pdf.close();
    QProcess pdftoppm;
    // `-singlefile` with the prefix "consent-pdf" makes `pdftoppm` write "consent-pdf.png" in the
    // output folder at 110 dpi. `main` reads that file back.
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                    QStringLiteral("-singlefile"), pdfPath,
                    QDir(output).filePath(QStringLiteral("consent-pdf"))});
    // Waits up to 30 s. If `pdftoppm` cannot start, times out, crashes or exits non-zero, the
    // result is false.
    return pdftoppm.waitForFinished(30000) && pdftoppm.exitStatus() == QProcess::NormalExit &&
           pdftoppm.exitCode() == 0;
}

// The participants of the fixture store: a photo, an emoji, and initials in three colours.
void addFixtureParticipants(ModelContext& context) {
    // A 120×90 picture, one colour with a circle of radius 28 centred on it, used as the photo
    // participant's picture.
    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(QColor(255, 204, 0));
    QPainter painter(&photo);
    painter.setBrush(QColor(0, 122, 255));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(60, 45), 28, 28);
    painter.end();
    struct Fixture {
        QString name;
        QColor color;
        std::optional<QString> emoji;
        bool hasPhoto;
    };
    // Four avatar cases: a photo, an emoji, a lowercase three-word name, and a name that is a
    // single space.
    const QList<Fixture> fixtures{
        {QStringLiteral("Ada Lovelace"), Participant::blue(), std::nullopt, true},
        {QStringLiteral("Grace Hopper"), QColor(52, 199, 89), QStringLiteral("\U0001F41D"), false},
        {QStringLiteral("ann marie smith"), QColor(255, 149, 0), std::nullopt, false},
        {QStringLiteral(" "), QColor(255, 59, 48), std::nullopt, false},
    };
    for (const Fixture& fixture : fixtures) {
        auto* participant =
            new Participant(QUuid::createUuid(), fixture.name, fixture.color, fixture.emoji);
        // Only the first fixture gets the photo.
        if (fixture.hasPhoto) {
            participant->setPicture(photo);
        }
        context.insert(participant);
    }
    context.save();
}

// Shows the scene and returns a frame once it has settled.
QImage render(QQmlEngine& engine, const Scene& scene) {
    // Each scene gets a new component on the one shared engine, so the imported modules are loaded
    // once for the whole run.
    QQmlComponent component(&engine);
    // The URL under `qrc:/screenshots/` names the scene in QML error messages and serves as the
    // base for relative URLs.
    component.setData(scene.qml, QUrl(QStringLiteral("qrc:/screenshots/") + scene.fileName +
                                      QStringLiteral(".qml")));
    // `setData` compiles the QML synchronously. If it fails, the errors are printed and a null
    // image is returned, which main counts as a failure.
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    // The root object is owned here and deleted when `render` returns. Its `destroyed` signal
    // drives the cleanup in `fullButtonLanesScene`.
    std::unique_ptr<QObject> object(component.createWithInitialProperties(scene.initialProperties));
    // A root that is not an item cannot be put in a window, so it fails like a compile error.
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    // A fresh window for each scene, destroyed at the end of `render`.
    QQuickWindow window;
    window.resize(tabletLandscape);
    // Placed in the window's content item and sized to the tablet frame.
    item->setParentItem(window.contentItem());
    item->setSize(tabletLandscape);
    window.show();

    // Let bindings, layouts and popups settle over a few frames, and animations end.
    constexpr qint64 longestAnimationMs = 400;
    // Measures from when the window is shown, so animations started then have time to finish.
    QElapsedTimer shown;
    shown.start();
    QEventLoop settle;
    int frames = 0;
    // After each swapped frame, the loop stops once at least four frames have been swapped and
    // more than 400 ms have passed; otherwise it asks for another frame. At 60 fps the fourth
    // frame comes after about 67 ms, so the time limit decides.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &settle, [&] {
        if (++frames >= 4 && shown.elapsed() > longestAnimationMs) {
            settle.quit();
        } else {
            window.update();
        }
    });
    // Stops waiting after 5 s even if frames stop coming.
    QTimer::singleShot(5000, &settle, &QEventLoop::quit);
    // Asks for the first frame, which starts the frame count.
    window.update();
    settle.exec();
    // The second round resets the frame count and the clock, so the settle input's effects also
    // get four frames and 400 ms.
    if (scene.settle) {
        scene.settle(window, *item);
        frames = 0;
        shown.restart();
        QTimer::singleShot(5000, &settle, &QEventLoop::quit);
        window.update();
        settle.exec();
    }
    // The item is detached from the window's content item before returning. The window is declared
    // after the object, so it is destroyed first.
    QImage image = window.grabWindow();
    item->setParentItem(nullptr);
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    // Runs without a display unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser arguments;
    // `--width` takes a value named "pixels".
    const QCommandLineOption widthOption(QStringLiteral("width"),
                                         QStringLiteral("Scale the pictures to <pixels> wide."),
                                         QStringLiteral("pixels"));
    arguments.addOption(widthOption);
    arguments.addHelpOption();
    arguments.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Output folder."));
    arguments.process(app);
    // The first positional argument, or "screenshots" relative to the working folder.
    const QString output = arguments.positionalArguments().value(0, QStringLiteral("screenshots"));
    bool widthGiven = false;
    // `toInt` reports through `widthGiven` whether the text was a number. For example, `--width
    // abc` and `--width 0` both exit with status 1.
    const int width = arguments.value(widthOption).toInt(&widthGiven);
    if (arguments.isSet(widthOption) && (!widthGiven || width <= 0)) {
        std::fprintf(stderr, "--width takes a number of pixels\n");
        return 1;
    }
    // The picture as saved: scaled down to the asked width, never up.
    const auto sized = [&](const QImage& image) {
        // Only images wider than `width` are scaled, keeping their aspect ratio. For example,
        // `--width 800` turns 1180×820 into 800×556, and a null image passes through unchanged.
        return arguments.isSet(widthOption) && image.width() > width
                   ? image.scaledToWidth(width, Qt::SmoothTransformation)
                   : image;
    };
    // Creates any missing parent folders; it also succeeds when the folder already exists.
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 1;
    }

    // Fixture data only: the user's settings and folders are never touched.
    QTemporaryDir sandbox;
    // App paths and settings point into the temporary folder, which is removed when `sandbox` goes
    // out of scope at the end of `main`.
    AppPaths::useRoot(sandbox.path());
    AppSettings::useFile(QDir(sandbox.path()).filePath(QStringLiteral("settings.ini")));

    // The store opens under the sandbox root set above, so it starts empty.
    auto opened = ModelContainer::open();
    if (!opened.container) {
        std::fprintf(stderr, "cannot open the fixture store: %s\n", qPrintable(opened.error));
        return 1;
    }
    // The four avatar fixtures are in the store before any scene, and `placeBoardParticipants`
    // counts on exactly four.
    addFixtureParticipants(*opened.container->mainContext());
    // The service, timers and cache live for the whole of `main` and outlast every scene.
    KorvixServiceDouble service;
    PhaseTimerStore timers;
    QuestionnaireCacheStore questionnaireCache;
    // Both languages are merged into one cache with English active. "runner-dutch.png" switches to
    // Dutch and is placed after the other runner scenes.
    questionnaireCache.merge(QuestionnairePayload::fromJson(Json::parse(runnerQuestionnaire)));
    questionnaireCache.merge(QuestionnairePayload::fromJson(Json::parse(runnerQuestionnaireDutch)));
    questionnaireCache.setActiveLanguage(QStringLiteral("en"));
    // A tablet without a camera, as the photo section shows it then.
    FakePhotoCamera camera(false);
    // The fake camera stays installed until it is removed near the end, before `camera` goes away.
    PhotoCameraSingleton::install(&camera);
    SharedObjects{
        .korvixService = &service,
        .modelContext = opened.container->mainContext(),
        .phaseTimerStore = &timers,
        .questionnaireCache = &questionnaireCache,
    }
        .install();

    // The settings card's connection page searches sources of the tool's own.
    KorvixLANDiscovery fixtureDiscovery(std::make_shared<FixtureDiscoveryTransport>());
    // The default discovery points at a stack object and is reset to null before that object is
    // destroyed.
    KorvixConnectionSettings::setDefaultDiscovery(&fixtureDiscovery);

    int failures = 0;
    {
        // The engine lives in an inner block, so all QML is destroyed before the clock is woken
        // and the shared objects are uninstalled.
        QQmlEngine engine;
        qmlEngineSetup::prepare(engine);
        // For each scene: connection, then `prepare`, then render, scale, save. A failed scene is
        // counted and the run goes on.
        for (const Scene& scene : scenes()) {
            service.setConnectionState(scene.connection);
            if (scene.prepare) {
                scene.prepare(*opened.container->mainContext(), service);
            }
            const QImage image = sized(render(engine, scene));
            const QString path = QDir(output).filePath(scene.fileName);
            // A null image from `render` and a failed save are both counted as failures.
            if (image.isNull() || !image.save(path)) {
                std::fprintf(stderr, "failed: %s\n", qPrintable(path));
                ++failures;
                continue;
            }
            // Each saved path goes to standard output; failures go to standard error.
            std::printf("%s\n", qPrintable(path));
        }
    }
    // A board's countdown sleeps on the clock: woken now, it finds its board gone and ends.
    Clock::system().endSleepsForQuitting();
    // The file `pdftoppm` writes. It is read back, scaled by `sized`, and saved over itself.
    const QString pdfPicture = QDir(output).filePath(QStringLiteral("consent-pdf.png"));
    // Rendering and saving must both succeed. A missing or unreadable PNG makes a null image,
    // whose save fails.
    if (renderConsentPdf(output, sandbox.path()) && sized(QImage(pdfPicture)).save(pdfPicture)) {
        std::printf("%s\n", qPrintable(pdfPicture));
    } else {
        std::fprintf(stderr, "failed: consent-pdf.png (is poppler-utils installed?)\n");
        ++failures;
    }
    // Teardown undoes the setup in reverse order: discovery, shared objects, camera, store, then
    // settings and paths.
    KorvixConnectionSettings::setDefaultDiscovery(nullptr);
    SharedObjects::uninstall();
    PhotoCameraSingleton::install(nullptr);
    opened.container.reset();
    AppSettings::useFile({});
    AppPaths::useRoot({});
    // Exits 1 if any scene or the PDF failed.
    return failures == 0 ? 0 : 1;
}
