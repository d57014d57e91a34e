/*
 * Simulates a Korvix server for the app on top of a FakeKorvixPeer. It keeps a list of simulated
 * devices, serves a status document built from them, and answers control POSTs by changing those
 * devices. A timer step drains batteries, drifts signal values and completes pending recording
 * changes, then pushes the status and a recording frame. The constructor seeds five devices, and
 * populate() replaces them with a generated set. setHugeText, injectFault and dropConnections let
 * an operator provoke edge cases. m_devices is the state shared by handle(), step() and
 * statusDocument(); a change reaches the peer only when setStatusDocument or pushState runs.
 */
#include "SimulatedKorvix.h"

#include "platform/Clock.h"
#include "platform/RandomSource.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// The stage names Korvix accepts. The order matters: populate() cycles through the first four, and
// applyStage and applyWearer accept only these.
const QStringList& stageWords() {
    static const QStringList words = {QStringLiteral("preparation"), QStringLiteral("anticipation"),
                                      QStringLiteral("active"), QStringLiteral("cooldown"),
                                      QStringLiteral("offboarding")};
    return words;
}

// A connected device's status text, as Korvix words it: the app reads a device as online when the
// text contains "online", whatever else it says.
QString onlineStatus(const QString& state) {
    // For example, "recording" becomes "online (recording)".
    return QStringLiteral("online (%1)").arg(state);
}

// Every timestamp in the simulator comes from the shared Clock.
qint64 now() {
    return Clock::shared()->nowMs();
}

Json okReply() {
    Json j = Json::object();
    j["ok"] = true;
    return j;
}

// Metadata values arrive as any JSON scalar; Korvix keeps them as text.
QList<std::pair<QString, QString>> metadataOf(const Json& body) {
    // A missing metadata member, or one that is not an object, gives an empty list. Strings are
    // kept as they are. Numbers and booleans are kept as their JSON text, so 3 becomes "3" and
    // true becomes "true". Nulls, arrays and objects are dropped.
    QList<std::pair<QString, QString>> metadata;
    const auto member = body.find("metadata");
    if (member == body.end() || !member->is_object()) {
        return metadata;
    }
    for (const auto& [key, value] : member->items()) {
        const QString name = QString::fromStdString(key);
        if (value.is_string()) {
            metadata.append({name, QString::fromStdString(value.get<std::string>())});
        } else if (value.is_number() || value.is_boolean()) {
            metadata.append({name, QString::fromStdString(value.dump())});
        }
    }
    return metadata;
}

// A small random step, kept within [lower, upper].
qint64 wander(qint64 value, qint64 step, qint64 lower, qint64 upper) {
    // Adds a rounded random offset in [-step, step] and then clamps. For example, quality 85 with
    // step 4 lands somewhere in 81..89 and never leaves 20..100.
    const double moved =
        double(value) + std::round(RandomSource::shared()->uniform(-double(step), double(step)));
    return std::clamp(qint64(moved), lower, upper);
}

} // namespace

// The counter is used for the wearer id and then incremented, so the participant id uses the next
// value. Starting at 1, the first wearer is w-1 with P-102. The participant_code metadata repeats
// the participant id.
WearerFixture SimulatedKorvix::makeWearer(const QString& name,
                                          const std::optional<QString>& studyId,
                                          qint64 queuePosition) {
    WearerFixture w;
    w.wearerId = QStringLiteral("w-%1").arg(m_nextWearer++);
    w.wearerName = name;
    w.participantUid = QStringLiteral("P-%1").arg(100 + m_nextWearer);
    w.studyId = studyId;
    w.queuePosition = queuePosition;
    w.electrodeDistanceCm = 17.5;
    w.metadata = {{QStringLiteral("participant_code"), *w.participantUid},
                  {QStringLiteral("emoji"), QStringLiteral("🦊")}};
    return w;
}

// A status reading exactly "idle" gains the online wording. Statuses already set, such as the
// second device's recording, stay as they are. Free devices report zero quality and heart rate.
// Every timestamp is set to the start time so the first document reads as fresh.
void SimulatedKorvix::settleDevices(qint64 start) {
    for (Device& d : m_devices) {
        if (d.recording.status == QLatin1String("idle")) {
            d.recording.status = onlineStatus(d.recording.status);
        }
        d.quality = d.wearer ? 85 : 0;
        d.hrBpm = d.wearer ? 72 : 0;
        d.updatedMs = start;
        d.verifiedAtMs = start;
        d.recording.lastSeenMs = start;
        d.recording.deviceSummaryAtMs = start;
    }
}

// Seeds the fixed devices, routes every request through handle(), and arms the single-shot refusal
// timer used by dropConnections.
SimulatedKorvix::SimulatedKorvix(QObject* parent) : QObject(parent) {
    const qint64 start = now();
    // An empty study id becomes none, so the third device's readiness reports
    // study_info_incomplete.
    const auto wearer = [this](const QString& name, const QString& studyId, qint64 queue) {
        return makeWearer(name, studyId.isEmpty() ? std::nullopt : std::optional<QString>(studyId),
                          queue);
    };

    Device first{.id = 1, .alias = QStringLiteral("Chest 1"), .battery = 92};
    first.wearer = wearer(QStringLiteral("Ada Park"), QStringLiteral("S-01"), 1);
    first.phase = QStringLiteral("anticipation");

    // Already recording and in agreement, with a 300 s presentation that began 30 s ago and so
    // ends 270 s after the start.
    Device second{.id = 2, .alias = QStringLiteral("Chest 2"), .battery = 64};
    second.wearer = wearer(QStringLiteral("Ben Ito"), QStringLiteral("S-02"), 1);
    second.phase = QStringLiteral("active");
    second.recording.status = onlineStatus(QStringLiteral("recording"));
    second.recording.acquiring = true;
    second.recording.intent = QStringLiteral("start");
    second.recording.deviceActual = QStringLiteral("recording");
    second.recording.agreement = QStringLiteral("agree");
    second.recording.intentAtMs = start - 60'000;
    second.mainConfirmedMs = start - 30'000;
    second.presentation = PresentationFixture{.startedMs = start - 30'000,
                                              .durationSeconds = 300,
                                              .endsMs = start + 270'000,
                                              .source = QStringLiteral("vantaline_app")};

    Device third{.id = 3, .alias = QStringLiteral("Chest 3"), .battery = 100};
    third.wearer = wearer(QStringLiteral("Cleo Marsh"), {}, 2);
    third.phase = QStringLiteral("preparation");

    // A free device, and one whose storage card has failed, so the app's refusals can be seen.
    Device fourth{.id = 4, .alias = QStringLiteral("Chest 4"), .battery = 38};
    // Has no alias; statusDocument sends an empty alias as absent.
    Device fifth{.id = 5, .battery = 71};
    fifth.recording.sdOk = false;

    m_devices = {first, second, third, fourth, fifth};
    settleDevices(start);

    // A nullopt from handle() leaves the request to the peer's own replies.
    m_peer.setRequestHandler([this](const RecordedRequest& request) { return handle(request); });
    m_peer.setControlAckTiming(FakeKorvixPeer::AckTiming::afterReply,
                               std::chrono::milliseconds(20));
    // Korvix shows the change right after acknowledging it.
    connect(&m_peer, &FakeKorvixPeer::controlAcknowledged, this, &SimulatedKorvix::pushState);
    // The peer has a status document from the start, before the first step or push.
    m_peer.setStatusDocument(statusDocument());
    // Steps begin only when run() starts the timer.
    connect(&m_stepTimer, &QTimer::timeout, this, &SimulatedKorvix::step);
    m_refusal.setSingleShot(true);
    // Listens again on the address and port saved by the first dropConnections of a series.
    connect(&m_refusal, &QTimer::timeout, this, [this] {
        if (!m_peer.listen(m_listenAddress, m_listenPort)) {
            // The port is not free again yet: try once more shortly.
            m_refusal.start(100);
            return;
        }
        // Cleared only once listening succeeds, so a drop during the retries still keeps the
        // original address.
        m_refusing = false;
        emit activity(QStringLiteral("accepting connections again"));
    });
}

// Replaces every device. Device i gets battery 30 + i % 71, so device 75 gets 34. The first
// participantCount devices get wearers with queue position 1 + (i-1)/4, so devices 1–4 share queue
// 1 and 5–8 share queue 2. Their stages cycle preparation, anticipation, active, cooldown. The
// wearer counter restarts, so ids begin again at w-1.
void SimulatedKorvix::populate(int deviceCount, int participantCount, int largePictureCount) {
    const qint64 start = now();
    // One picture for every wearer that has one: a photo's size, but mostly flat colour, so that
    // its PNG stays about as small as a real one Korvix passes on (some 100 KB).
    QString largePicture;
    if (largePictureCount > 0) {
        // Encoded only once; the same data URL is shared by every wearer that receives a picture.
        QImage image(5700, 5700, QImage::Format_RGB32);
        image.fill(qRgb(0x7a, 0xa6, 0xc9));
        for (int y = 1400; y < 4300; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(line + 1400, line + 4300, qRgb(0xe8, 0xc3, 0x9e));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        largePicture =
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }
    m_devices.clear();
    m_nextWearer = 1;
    for (int i = 1; i <= deviceCount; ++i) {
        Device d{
            .id = i, .alias = QStringLiteral("Chest %1").arg(i), .battery = double(30 + i % 71)};
        if (i <= participantCount) {
            const int wearerIndex = i - 1;
            d.wearer = makeWearer(QStringLiteral("Wearer %1").arg(i), QStringLiteral("S-%1").arg(i),
                                  1 + wearerIndex / 4);
            // Over the first four stages: an offboarding card is in edit mode and wiggles, so a
            // board with one on screen is never idle.
            d.phase = stageWords().at(wearerIndex % 4);
            // Only devices that also have a wearer get a picture. A count above participantCount
            // gives no more pictures than there are wearers.
            if (i <= largePictureCount) {
                d.wearer->profileImageDataUrl = largePicture;
            }
        }
        m_devices.append(d);
    }
    settleDevices(start);
    m_peer.setStatusDocument(statusDocument());
}

// Grows one text field of the first device that has a wearer to at least `bytes` UTF-8 bytes. It
// returns false if no device has a wearer, if bytes is negative, or if the field name is unknown.
// The new document reaches clients with the next push.
bool SimulatedKorvix::setHugeText(const QString& field, int bytes) {
    const auto worn = std::find_if(m_devices.begin(), m_devices.end(),
                                   [](const Device& d) { return d.wearer.has_value(); });
    if (worn == m_devices.end() || bytes < 0) {
        return false;
    }
    // The field's own kind of text over and over: emoji for the emoji, words for the others.
    const auto repeated = [bytes](const QString& unit) {
        const qsizetype unitBytes = unit.toUtf8().size();
        // The repeat count is the byte size rounded up, with at least one unit. For example, 100
        // bytes of "P-0107" (6 bytes) gives 17 repeats, or 102 bytes; 0 bytes still gives one
        // unit.
        return unit.repeated(std::max<qsizetype>(1, (bytes + unitBytes - 1) / unitBytes));
    };
    // Replaces the value of an existing key, otherwise appends the key.
    const auto setMetadata = [&worn](const QString& key, const QString& value) {
        auto& metadata = worn->wearer->metadata;
        const auto entry = std::find_if(metadata.begin(), metadata.end(),
                                        [&key](const auto& item) { return item.first == key; });
        if (entry != metadata.end()) {
            entry->second = value;
        } else {
            metadata.append({key, value});
        }
    };
    if (field == QLatin1String("emoji")) {
        setMetadata(QStringLiteral("emoji"), repeated(QStringLiteral("\U0001F98A")));
    } else if (field == QLatin1String("name")) {
        worn->wearer->wearerName = repeated(QStringLiteral("Ada Park "));
    } else if (field == QLatin1String("code")) {
        setMetadata(QStringLiteral("participant_code"), repeated(QStringLiteral("P-0107")));
    } else if (field == QLatin1String("alias")) {
        worn->alias = repeated(QStringLiteral("Chest strap "));
    } else {
        return false;
    }
    m_peer.setStatusDocument(statusDocument());
    return true;
}

// The probe reply carries the peer's port and session id as they are at this moment, so the peer
// should already be listening.
bool SimulatedKorvix::listenForProbes(const QHostAddress& address, quint16 port) {
    m_probes.setReply(UdpProbeResponder::reply(m_peer.port(), sessionId()));
    return m_probes.listen(address, port);
}

// The address and port are saved only on the first drop of a series. While refusing, the peer is
// closed and no longer holds them. A repeated call restarts the pause.
void SimulatedKorvix::dropConnections(std::chrono::milliseconds pause) {
    if (!m_refusing) {
        m_listenAddress = m_peer.address();
        m_listenPort = m_peer.port();
    }
    m_refusing = true;
    m_peer.close();
    emit activity(
        QStringLiteral("dropped every connection; refusing new ones for %1 ms").arg(pause.count()));
    m_refusal.start(pause);
}

// Installs a lasting reply for one path on the peer. An unknown kind returns false and installs
// nothing.
bool SimulatedKorvix::injectFault(const QString& path, const QString& kind) {
    FakeReply reply;
    if (kind == QLatin1String("envelope")) {
        reply =
            FakeReply::error(409, "simulated_fault", QStringLiteral("Korvix refused the request."));
    } else if (kind == QLatin1String("http")) {
        reply = FakeReply::raw(500, "Internal Server Error");
    } else if (kind == QLatin1String("hang")) {
        reply = FakeReply::hang();
    } else if (kind == QLatin1String("drop")) {
        reply = FakeReply::drop();
    } else {
        return false;
    }
    m_peer.setReply(path, reply);
    return true;
}

bool SimulatedKorvix::listen(const QHostAddress& address, quint16 port) {
    return m_peer.listen(address, port);
}

void SimulatedKorvix::run(std::chrono::milliseconds interval) {
    m_stepTimer.start(interval);
}

// Linear search by id. The pointer stays valid only until m_devices is next reassigned or grown.
SimulatedKorvix::Device* SimulatedKorvix::device(qint64 id) {
    for (Device& d : m_devices) {
        if (d.id == id) {
            return &d;
        }
    }
    return nullptr;
}

// A recording device loses 0.2 per step, any other device 0.05. Below 5 the battery is swapped for
// a full one: from 5.1 while recording it drops to 4.9, which becomes 100.
void SimulatedKorvix::step() {
    const qint64 t = now();
    for (Device& d : m_devices) {
        // Batteries drain, faster while recording, and are swapped for full ones when low.
        d.battery -= d.recording.acquiring ? 0.2 : 0.05;
        if (d.battery < 5) {
            d.battery = 100;
        }
        if (d.wearer) {
            d.quality = wander(d.quality, 4, 20, 100);
            d.hrBpm = wander(d.hrBpm, 3, 55, d.phase == QLatin1String("active") ? 125 : 95);
        }
        // applyRecording sets the countdown to 2, so a change lands on the second step after the
        // request. Stopping a running recording raises finalizeSeq, and the first stop gives 1.
        if (d.recordingStepsLeft > 0 && --d.recordingStepsLeft == 0) {
            // The device has caught up with the intent.
            const bool starting = d.recording.intent == QLatin1String("start");
            if (!starting && d.recording.acquiring) {
                d.recording.finalizeSeq = d.recording.finalizeSeq.value_or(0) + 1;
            }
            d.recording.acquiring = starting;
            d.recording.deviceActual =
                starting ? QStringLiteral("recording") : QStringLiteral("idle");
            d.recording.status = onlineStatus(*d.recording.deviceActual);
            d.recording.agreement = QStringLiteral("agree");
            emit activity(
                QStringLiteral("device %1 now %2").arg(d.id).arg(*d.recording.deviceActual));
        }
        // A presentation is dropped on the first step at or after its end, including one with zero
        // duration.
        if (d.presentation && t >= d.presentation->endsMs) {
            d.presentation.reset();
        }
        d.recording.lastSeenMs = t;
        d.recording.deviceSummaryAtMs = t;
        d.updatedMs = t;
    }
    pushState();
}

// Runs after each step and after each control acknowledgement. It stores the document for later
// GETs and sends it, together with a recording frame, to connected clients.
void SimulatedKorvix::pushState() {
    const Json status = statusDocument();
    m_peer.setStatusDocument(status);
    m_peer.sendStatus(status);
    m_peer.sendRecordingStatus(recordingFrame());
}

// Readiness is complete only for a device with a wearer whose study id is non-empty. Otherwise it
// is blocked on study_id: "incomplete" for a device with a wearer, "complete_unassigned" for a
// free one.
ReadinessFixture SimulatedKorvix::readinessOf(const Device& d) const {
    ReadinessFixture readiness;
    readiness.deviceId = d.id;
    if (d.wearer && d.wearer->studyId && !d.wearer->studyId->isEmpty()) {
        readiness.verifiedAtMs = d.verifiedAtMs;
        return readiness;
    }
    readiness.dataComplete = false;
    readiness.missingFields = {QStringLiteral("study_id")};
    readiness.provisioningStatus =
        d.wearer ? QStringLiteral("incomplete") : QStringLiteral("complete_unassigned");
    readiness.canStartRecording = false;
    readiness.blockingReason = QStringLiteral("study_info_incomplete");
    readiness.blockingMessage = QStringLiteral("Study information is incomplete.");
    return readiness;
}

// The wearer is copied so readiness can be attached without changing the stored device. The
// battery is rounded. Quality and heart rate are sent only for devices with a wearer, and each
// such device also yields a participant entry.
Json SimulatedKorvix::statusDocument() const {
    StatusFixture status;
    status.tsMs = now();
    QList<ParticipantFixture> participants;
    for (const Device& d : m_devices) {
        std::optional<WearerFixture> wearer = d.wearer;
        if (wearer) {
            wearer->studyInfoReadiness = readinessOf(d);
        }
        status.devices.append(DeviceFixture{
            .deviceId = d.id,
            .alias = d.alias.isEmpty() ? std::nullopt : std::optional<QString>(d.alias),
            .battery = qint64(std::lround(d.battery)),
            .recordingStatus = d.recording,
            .quality = d.wearer ? std::optional<qint64>(d.quality) : std::nullopt,
            .hrBpm = d.wearer ? std::optional<qint64>(d.hrBpm) : std::nullopt,
            .phaseStatus = d.phase,
            .mainConfirmedMs = d.mainConfirmedMs,
            .updatedMs = d.updatedMs,
            .wearer = wearer,
            .questionnaire = d.questionnaire,
            .questionnaireProgress = d.questionnaireProgress,
            .questionnaireStatus = d.questionnaireStatus,
            .presentation = d.presentation,
        });
        if (wearer) {
            participants.append(ParticipantFixture{
                .deviceId = d.id,
                .stage = d.phase,
                .mainConfirmedMs = d.mainConfirmedMs,
                .updatedMs = d.updatedMs,
                .wearer = wearer,
                .studyInfoReadiness = readinessOf(d),
                .questionnaire = d.questionnaire,
                .questionnaireProgress = d.questionnaireProgress,
                .questionnaireStatus = d.questionnaireStatus,
                .presentation = d.presentation,
            });
        }
    }
    status.participants = participants;
    return status.toJson();
}

Json SimulatedKorvix::recordingFrame() const {
    RecordingFrameFixture frame;
    frame.tsMs = now();
    for (const Device& d : m_devices) {
        frame.devices.append({d.id, d.recording});
    }
    return frame.toJson();
}

// A GET of the status always gets a freshly built document, not the one stored on the peer. A body
// that fails to decode becomes a 400 invalid_body. Every control request is logged with its
// request id, reply status and body.
std::optional<FakeReply> SimulatedKorvix::handle(const RecordedRequest& request) {
    if (request.path == QLatin1String(korvixpath::status) && request.method == "GET") {
        return FakeReply::json(statusDocument());
    }
    if (!korvixpath::isControlPath(request.path) || request.method != "POST") {
        return std::nullopt; // health, discovery, the streams and refusals as the peer has them
    }
    FakeReply reply;
    try {
        reply = applyControl(request, request.json());
    } catch (const DecodingError& e) {
        reply = FakeReply::error(400, "invalid_body", QString::fromUtf8(e.what()));
    }
    // The body as one line of compact JSON (as received when it is no JSON).
    QString body;
    try {
        body = QString::fromStdString(request.json().dump());
    } catch (const DecodingError&) {
        body = QString::fromUtf8(request.body).simplified();
    }
    emit activity(QStringLiteral("%1 %2 request=%3 -> %4 body=%5")
                      .arg(QString::fromLatin1(request.method), request.path,
                           QString::fromUtf8(request.header("X-Request-Id")),
                           QString::number(reply.status), body));
    return reply;
}

// The three paths not tied to a device are matched first. A device path naming an unknown device
// gets a 404 before any action is checked. Any other action is treated as a note, which requires
// "text". updatedMs is stamped even when the action's reply is an error.
FakeReply SimulatedKorvix::applyControl(const RecordedRequest& request, const Json& body) {
    const QString& path = request.path;
    if (path == QLatin1String(korvixpath::command)) {
        return applyCommand(body);
    }
    if (path == QLatin1String(korvixpath::timerStart)) {
        return applyTimerStart(body);
    }
    if (path == QLatin1String(korvixpath::markers)) {
        return applyMarker(body);
    }
    const qint64 id = korvixpath::deviceIdOfPath(path).value_or(-1);
    Device* d = device(id);
    if (d == nullptr) {
        return FakeReply::error(404, "unknown_device",
                                QStringLiteral("Korvix knows no device %1").arg(id));
    }
    const QString action = FakeKorvixPeer::controlCommandFor(request);
    FakeReply reply;
    if (action == QLatin1String("wearer")) {
        reply = applyWearer(*d, body);
    } else if (action == QLatin1String("stage")) {
        reply = applyStage(*d, body);
    } else if (action == QLatin1String("recording")) {
        reply = applyRecording(*d, body);
    } else if (action == QLatin1String("questionnaire_status")) {
        reply = applyQuestionnaireStatus(*d, body);
    } else if (action == QLatin1String("questionnaire")) {
        reply = applyQuestionnaire(*d, body);
    } else {
        reply = applyNote(*d, body);
    }
    d->updatedMs = now();
    return reply;
}

// An empty name together with a missing or empty participant_id removes the wearer and everything
// tied to it. Otherwise the assignment is merged into the current wearer. The wearer id is the one
// sent, else the existing one, else a new one. Unlike the study id, participant id and queue
// position are replaced by whatever is sent, and absent means none.
FakeReply SimulatedKorvix::applyWearer(Device& d, const Json& body) {
    const jsonread::Object o(body);
    const QString name = o.required<QString>("wearer_name");
    const std::optional<QString> participantId = o.optional<QString>("participant_id");
    if (name.isEmpty() && participantId.value_or(QString()).isEmpty()) {
        d.wearer.reset();
        d.questionnaireStatus.reset();
        d.questionnaire.reset();
        d.questionnaireProgress.reset();
        d.presentation.reset();
        Json reply = okReply();
        reply["state"] = Json::object();
        return FakeReply::json(reply);
    }
    WearerFixture wearer = d.wearer.value_or(WearerFixture{});
    wearer.wearerName = name;
    wearer.wearerId =
        o.optional<QString>("wearer_id")
            .value_or(wearer.wearerId.value_or(QStringLiteral("w-%1").arg(m_nextWearer++)));
    wearer.participantUid = participantId;
    wearer.queuePosition = o.optional<qint64>("queue_position");
    // An assignment that sends no study id, electrode distance or picture keeps the ones the
    // wearer has, and metadata keys it does not send keep their values: the app resends a
    // wearer's details (after q2, after a failed intake) without the picture, the metadata and
    // the study id, which must neither wipe the avatar nor make the study information incomplete.
    if (auto studyId = o.optional<QString>("study_id")) {
        wearer.studyId = std::move(studyId);
    }
    if (auto distance = o.optional<double>("electrode_distance_cm")) {
        wearer.electrodeDistanceCm = distance;
    }
    // profile_image_data_url takes precedence; picture_data_url is used only when it is absent.
    if (auto picture = o.optional<QString>("profile_image_data_url")) {
        wearer.profileImageDataUrl = std::move(picture);
    } else if (auto other = o.optional<QString>("picture_data_url")) {
        wearer.profileImageDataUrl = std::move(other);
    }
    for (const auto& [key, value] : metadataOf(body)) {
        const auto existing =
            std::find_if(wearer.metadata.begin(), wearer.metadata.end(),
                         [&key](const auto& entry) { return entry.first == key; });
        if (existing != wearer.metadata.end()) {
            existing->second = value;
        } else {
            wearer.metadata.append({key, value});
        }
    }
    d.wearer = wearer;
    d.verifiedAtMs = now();
    emit activity(QStringLiteral("wearer on device %1: %2").arg(d.id).arg(name));
    // An unknown stage is ignored here, whereas applyStage rejects it with 422.
    if (const auto stage = o.optional<QString>("stage"); stage && stageWords().contains(*stage)) {
        d.phase = *stage;
    }
    // A device that had no signal yet gets 80 and 70, so a newly worn device does not read zero.
    if (d.quality == 0) {
        d.quality = 80;
        d.hrBpm = 70;
    }

    // The reply's state holds the participant, with its stage and its wearer carrying readiness,
    // and a canonical_participant holding readiness alone.
    ReadinessFixture readiness = readinessOf(d);
    wearer.studyInfoReadiness = readiness;
    Json participant = Json::object();
    participant["device_id"] = d.id;
    participant["stage"] = d.phase.toStdString();
    participant["wearer"] = wearer.toJson();
    Json canonical = Json::object();
    canonical["device_id"] = d.id;
    canonical["study_info_readiness"] = readiness.toJson();
    Json state = Json::object();
    state["participant"] = std::move(participant);
    state["canonical_participant"] = std::move(canonical);
    Json reply = okReply();
    reply["state"] = std::move(state);
    return FakeReply::json(reply);
}

// An unknown stage gets a 422 and changes nothing. A queue position inside "value" is applied only
// if the device has a wearer.
FakeReply SimulatedKorvix::applyStage(Device& d, const Json& body) {
    const jsonread::Object o(body);
    const QString stage = o.required<QString>("stage");
    if (!stageWords().contains(stage)) {
        return FakeReply::error(422, "invalid_stage",
                                QStringLiteral("Unknown stage %1").arg(stage));
    }
    d.phase = stage;
    if (const Json* value = o.find("value"); value != nullptr && value->is_object() && d.wearer) {
        if (const auto queue = jsonread::Object(*value).optional<qint64>("queue_position")) {
            d.wearer->queuePosition = queue;
        }
    }
    return FakeReply::json(okReply());
}

// A start on a failed storage card is refused with ok false and leaves the device unchanged, while
// a stop is still accepted. A request matching the current state with no change under way is
// confirmed at once. Otherwise it becomes pending, and a reversal mid-change restarts the two-step
// countdown with the new intent.
FakeReply SimulatedKorvix::applyRecording(Device& d, const Json& body) {
    const bool start = jsonread::Object(body).required<bool>("recording");
    Json state = Json::object();
    state["recording"] = start;
    state["intent"] = start ? "start" : "stop";
    if (start && !d.recording.sdOk) {
        state["accepted"] = false;
        state["status"] = "blocked_storage";
        state["message"] =
            QStringLiteral("The storage card of device %1 has failed.").arg(d.id).toStdString();
        Json reply = Json::object();
        reply["ok"] = false;
        reply["state"] = std::move(state);
        return FakeReply::json(reply);
    }
    state["accepted"] = true;
    if (d.recording.acquiring == start && d.recordingStepsLeft == 0) {
        state["status"] = "confirmed";
    } else {
        d.recording.intent = start ? QStringLiteral("start") : QStringLiteral("stop");
        d.recording.intentAtMs = now();
        d.recording.status =
            onlineStatus(start ? QStringLiteral("starting") : QStringLiteral("stopping"));
        d.recording.agreement = QStringLiteral("pending");
        d.recordingStepsLeft = 2;
        state["status"] = "pending";
    }
    // Defaults to "idle" and "agree" when the device has no value yet.
    state["device_actual"] =
        d.recording.deviceActual.value_or(QStringLiteral("idle")).toStdString();
    state["agreement"] = d.recording.agreement.value_or(QStringLiteral("agree")).toStdString();
    Json reply = okReply();
    reply["state"] = std::move(state);
    return FakeReply::json(reply);
}

// All fields are decoded before the state is checked. An unknown state gets a 422 and leaves the
// stored status as it was. The progress record reports "submitted" as "completed" and passes the
// other states through.
FakeReply SimulatedKorvix::applyQuestionnaireStatus(Device& d, const Json& body) {
    const jsonread::Object o(body);
    QuestionnaireStatusFixture status;
    status.slot = o.required<QString>("slot");
    status.state = o.required<QString>("state");
    status.answeredQuestionIds = o.required<QStringList>("answered_question_ids");
    status.lastQuestionId = o.optional<QString>("last_question_id");
    status.tsMs = now();
    static const QStringList states = {QStringLiteral("in_progress"), QStringLiteral("submitted"),
                                       QStringLiteral("failed")};
    if (!states.contains(status.state)) {
        return FakeReply::error(422, "invalid_state",
                                QStringLiteral("Unknown state %1").arg(status.state));
    }
    d.questionnaireStatus = status;
    emit activity(QStringLiteral("device %1 questionnaire %2 %3, answered %4")
                      .arg(d.id)
                      .arg(status.slot, status.state, status.answeredQuestionIds.join(',')));
    Json progress = Json::object();
    progress["slot"] = status.slot.toStdString();
    progress["questionnaire_id"] = status.slot.toStdString();
    progress["status"] =
        status.state == QLatin1String("submitted") ? "completed" : status.state.toStdString();
    if (d.wearer && d.wearer->participantUid) {
        progress["participant_id"] = d.wearer->participantUid->toStdString();
    }
    progress["updated_at_ms"] = status.tsMs;
    d.questionnaireProgress = progress;
    return FakeReply::json(okReply());
}

// Answers must form an object. The id defaults to q1 and the status to completed. The stored
// payload replaces the previous one whatever its slot, and the log gives the number of answers.
FakeReply SimulatedKorvix::applyQuestionnaire(Device& d, const Json& body) {
    const jsonread::Object o(body);
    if (const Json* answers = o.find("questionnaire");
        answers == nullptr || !answers->is_object()) {
        return FakeReply::error(400, "invalid_body",
                                QStringLiteral("\"questionnaire\" must be an object"));
    }
    const QString id = o.optional<QString>("questionnaire_id").value_or(QStringLiteral("q1"));
    Json payload = Json::object();
    payload["slot"] = id.toStdString();
    payload["questionnaire_id"] = id.toStdString();
    payload["status"] =
        o.optional<QString>("status").value_or(QStringLiteral("completed")).toStdString();
    if (d.wearer) {
        if (d.wearer->participantUid) {
            payload["participant_id"] = d.wearer->participantUid->toStdString();
        }
        payload["participant_name"] = d.wearer->wearerName.toStdString();
    }
    payload["completed_at_ms"] = now();
    d.questionnaire = payload;
    emit activity(QStringLiteral("device %1 questionnaire %2 submitted with %3 answers")
                      .arg(d.id)
                      .arg(id)
                      .arg(o.find("questionnaire")->size()));
    return FakeReply::json(okReply());
}

// Korvix only logs a note; no device state changes.
FakeReply SimulatedKorvix::applyNote(Device& d, const Json& body) {
    const QString text = jsonread::Object(body).required<QString>("text");
    emit activity(QStringLiteral("note on device %1: %2").arg(d.id).arg(text));
    return FakeReply::json(okReply());
}

// Only confirm_main is known, and it is checked before the device lookup. Without
// value.duration_seconds the duration is 0, so the presentation ends at once and is dropped at the
// next step. With 300, it ends at t + 300000 ms.
FakeReply SimulatedKorvix::applyCommand(const Json& body) {
    const jsonread::Object o(body);
    const QString command = o.required<QString>("command");
    const qint64 id = o.required<qint64>("device_id");
    if (command != QLatin1String("confirm_main")) {
        return FakeReply::error(422, "unsupported_command",
                                QStringLiteral("Korvix does not know the command %1").arg(command));
    }
    Device* d = device(id);
    if (d == nullptr) {
        return FakeReply::error(404, "unknown_device",
                                QStringLiteral("Korvix knows no device %1").arg(id));
    }
    qint64 seconds = 0;
    if (const Json* value = o.find("value"); value != nullptr && value->is_object()) {
        seconds = jsonread::Object(*value).optional<qint64>("duration_seconds").value_or(0);
    }
    const qint64 t = now();
    d->mainConfirmedMs = t;
    d->phase = QStringLiteral("active");
    d->presentation = PresentationFixture{.startedMs = t,
                                          .durationSeconds = seconds,
                                          .endsMs = t + seconds * 1000,
                                          .source = QStringLiteral("vantaline_app")};
    d->updatedMs = t;
    return FakeReply::json(okReply());
}

// One timer shared by the whole simulator, not kept per device; the reply is built from the start
// time just recorded.
FakeReply SimulatedKorvix::applyTimerStart(const Json& body) {
    m_timerDurationMs = jsonread::Object(body).required<qint64>("duration_ms");
    m_timerStartedMs = now();
    return FakeReply::json(
        timerStateFixture(m_timerStartedMs, m_timerDurationMs, m_timerDurationMs));
}

// All three fields are required. Only the label presentation_ended changes state, by clearing the
// device's presentation; other labels are just logged.
FakeReply SimulatedKorvix::applyMarker(const Json& body) {
    const jsonread::Object o(body);
    const qint64 code = o.required<qint64>("marker_code");
    const QString label = o.required<QString>("label");
    const qint64 id = o.required<qint64>("device_id");
    Device* d = device(id);
    if (d == nullptr) {
        return FakeReply::error(404, "unknown_device",
                                QStringLiteral("Korvix knows no device %1").arg(id));
    }
    if (label == QLatin1String("presentation_ended")) {
        d->presentation.reset();
    }
    emit activity(QStringLiteral("marker %1 %2 on device %3").arg(code).arg(label).arg(id));
    return FakeReply::json(okReply());
}
