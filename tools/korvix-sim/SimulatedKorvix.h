#pragma once

#include "FakeKorvixPeer.h"
#include "StatusFixtures.h"
#include "UdpProbeResponder.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

// A Korvix host to develop the app against: a handful of devices whose wearers, phases, battery,
// electrode contact, heart rate and recording states change over time, served on the fake peer.
// Every step pushes the status on the status stream and the recording states on the recording
// stream. Every control request is applied to the devices, answered as Korvix answers it and
// then acknowledged on the status stream with the request's X-Request-Id; acknowledgements can
// come early, late or never, and any route can be made to fail. Every control request is told on
// `activity` with its status and its body, so that a run can be checked against it afterwards.
class SimulatedKorvix : public QObject {
    Q_OBJECT
public:
    explicit SimulatedKorvix(QObject* parent = nullptr);

    // Replaces the handful of devices with `deviceCount` generated ones ("Chest 1" …), the first
    // `participantCount` of them worn, their wearers spread over the first four stages; the first
    // `largePictureCount` wearers carry a 5700 × 5700 PNG picture, as a camera's full-size photo
    // arrives. For measuring the screens at a full study's size.
    void populate(int deviceCount, int participantCount, int largePictureCount = 0);
    // Makes one text of the first worn device about `bytes` long (in UTF-8), as a host anyone on
    // the LAN can write to may send it: `field` is "emoji" (the wearer's metadata emoji), "name"
    // (the wearer's name), "code" (its metadata participant code) or "alias" (the device's
    // alias). False for another field or when no device is worn. For seeing how the screens
    // cope with text far longer than any they are made for.
    bool setHugeText(const QString& field, int bytes);

    bool listen(const QHostAddress& address, quint16 port);
    FakeKorvixPeer& peer() { return m_peer; }
    // Answers the LAN discovery probe on UDP `port` (0: any free one) of `address`, naming the
    // HTTP port it listens on; the answer goes back to the probe's sender only. Call after
    // `listen`.
    bool listenForProbes(const QHostAddress& address, quint16 port);
    quint16 probePort() const { return m_probes.port(); }
    static QString sessionId() { return QStringLiteral("korvix-sim"); }

    // Drops every open connection (HTTP and both streams) at once and refuses new ones for
    // `pause`, as a host whose network goes away for a moment; the devices, wearers and timers
    // stay as they are, and it listens again on the same port afterwards.
    void dropConnections(std::chrono::milliseconds pause);
    bool isRefusingConnections() const { return m_refusing; }

    // Moves the simulation on by one step and pushes the new state on both streams.
    void step();
    // Steps every `interval` from now on.
    void run(std::chrono::milliseconds interval);
    // When control requests are acknowledged (20 ms after their reply unless told otherwise);
    // every acknowledgement is followed by the status that shows the change.
    void setAckTiming(FakeKorvixPeer::AckTiming timing, std::chrono::milliseconds delay = {}) {
        m_peer.setControlAckTiming(timing, delay);
    }
    // Refuses every request for `path` from now on: `kind` is "envelope" (409 with Korvix's error
    // envelope), "http" (500 with a plain-text body), "hang" (never answers) or "drop" (closes
    // the connection). False for an unknown kind.
    bool injectFault(const QString& path, const QString& kind);

    Json statusDocument() const;
    Json recordingFrame() const;

signals:
    // One line about what the simulation did, for its console.
    void activity(const QString& line);

private:
    struct Device {
        qint64 id = 0;
        QString alias{};
        double battery = 100;
        qint64 quality = 0;
        qint64 hrBpm = 0;
        QString phase = QStringLiteral("preparation");
        std::optional<WearerFixture> wearer{};
        RecordingFixture recording{};
        int recordingStepsLeft = 0; // steps until the device follows the recording intent
        std::optional<QuestionnaireStatusFixture> questionnaireStatus{};
        std::optional<Json> questionnaire{};
        std::optional<Json> questionnaireProgress{};
        std::optional<PresentationFixture> presentation{};
        std::optional<qint64> mainConfirmedMs{};
        qint64 updatedMs = 0;
        // When the wearer's study information was last verified on the device: set when the
        // wearer is written, not every step (a host that moved it would have the app rewrite
        // its store all the time).
        qint64 verifiedAtMs = 0;
    };

    std::optional<FakeReply> handle(const RecordedRequest& request);
    FakeReply applyControl(const RecordedRequest& request, const Json& body);
    FakeReply applyWearer(Device& device, const Json& body);
    FakeReply applyStage(Device& device, const Json& body);
    FakeReply applyRecording(Device& device, const Json& body);
    FakeReply applyQuestionnaireStatus(Device& device, const Json& body);
    FakeReply applyQuestionnaire(Device& device, const Json& body);
    FakeReply applyNote(Device& device, const Json& body);
    FakeReply applyCommand(const Json& body);
    FakeReply applyTimerStart(const Json& body);
    FakeReply applyMarker(const Json& body);
    Device* device(qint64 id);
    ReadinessFixture readinessOf(const Device& device) const;
    void pushState();
    WearerFixture makeWearer(const QString& name, const std::optional<QString>& studyId,
                             qint64 queuePosition);
    // Every device's readings and times as the simulation starts.
    void settleDevices(qint64 start);

    FakeKorvixPeer m_peer;
    UdpProbeResponder m_probes;
    QTimer m_stepTimer;
    QTimer m_refusal;
    QHostAddress m_listenAddress;
    quint16 m_listenPort = 0;
    bool m_refusing = false;
    QList<Device> m_devices;
    int m_nextWearer = 1;
    qint64 m_timerStartedMs = 0;
    qint64 m_timerDurationMs = 0;
};
