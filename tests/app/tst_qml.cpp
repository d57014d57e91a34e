// Runs the Qt Quick Tests in qml/ (tst_*.qml) against the app's QML modules, offscreen, with
// shared objects of their own: the service double, a store in a temporary folder, phase timers
// and a questionnaire cache.
#include "FakePhotoCamera.h"
#include "KorvixServiceDouble.h"
#include "ManualClock.h"
#include "StatusFixtures.h"
#include "TestEnvironment.h"
#include "camera/PhotoCameraSingleton.h"
#include "discovery/KorvixDiscoveryTransport.h"
#include "discovery/KorvixLANDiscovery.h"
#include "participants/ConnectionStateValue.h"
#include "participants/SharedObjects.h"
#include "settings/KorvixConnectionSettings.h"
#include "store/Answers.h"
#include "store/ModelContainer.h"
#include "store/Participant.h"
#include "ui/HomePassword.h"
#include "ui/QmlEngineSetup.h"

#include <QAccessible>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>
#include <memory>

// What the QML tests need from C++: values QML cannot build itself, the home code, and the
// service double and store behind the shared objects.
class TestSupport : public QObject {
    Q_OBJECT
    Q_PROPERTY(KorvixServiceDouble* korvixService READ korvixService CONSTANT)
public:
    using QObject::QObject;

    KorvixServiceDouble* korvixService() { return &m_service; }

    Q_INVOKABLE QVariant disconnected() const { return value(ConnectionState::disconnected()); }
    Q_INVOKABLE QVariant connecting() const { return value(ConnectionState::connecting()); }
    Q_INVOKABLE QVariant connected() const { return value(ConnectionState::connected()); }
    Q_INVOKABLE QVariant error(const QString& text) const {
        return value(ConnectionState::error(text));
    }
    Q_INVOKABLE bool setHomeCode(const QString& code) const { return HomePassword::setCode(code); }

    // The service double's connection: "disconnected", "connecting", "connected", or any other
    // text for an error with that text.
    Q_INVOKABLE void setServiceConnection(const QString& state) {
        m_service.setConnectionState(
            state == QLatin1String("disconnected") ? ConnectionState::disconnected()
            : state == QLatin1String("connecting") ? ConnectionState::connecting()
            : state == QLatin1String("connected")  ? ConnectionState::connected()
                                                   : ConnectionState::error(state));
    }

    // A solid picture of the given size and colour, as a participant's photo.
    Q_INVOKABLE QImage picture(int width, int height, const QColor& color) const {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    // A participant in the shared store, saved: with an emoji unless `emoji` is empty, and with
    // a 40 x 20 photo of `pictureColor` when that is a colour.
    Q_INVOKABLE Participant* addParticipant(const QString& name, const QString& emoji,
                                            const QColor& pictureColor) {
        auto* participant =
            new Participant(QUuid::createUuid(), name, Participant::blue(),
                            emoji.isEmpty() ? std::nullopt : std::optional<QString>(emoji));
        if (pictureColor.isValid()) {
            participant->setPicture(picture(40, 20, pictureColor));
        }
        context().insert(participant);
        context().save();
        return participant;
    }
    // Makes `questionsJson` (a JSON array of a questionnaire document's questions) the only
    // questions cached, as slot `slot` in English, the active language.
    Q_INVOKABLE void cacheQuestions(const QString& slot, const QString& questionsJson) {
        const Json document = Json::parse(
            QStringLiteral("{\"version\":6,\"language\":\"en\",\"title\":\"Test\",\"slots\":"
                           "[{\"id\":\"%1\",\"title\":\"%1\",\"questions\":%2}]}")
                .arg(slot, questionsJson)
                .toStdString());
        m_questionnaireCache.merge(QuestionnairePayload::fromJson(document));
        m_questionnaireCache.setActiveLanguage(QStringLiteral("en"));
    }
    // Caches slot `slot` of `language` with `questionsJson` and the slot members `slotExtraJson`
    // (such as "introText" and "explainerMap"), leaving the active language as it is.
    Q_INVOKABLE void cacheSlot(const QString& language, const QString& slot,
                               const QString& questionsJson, const QString& slotExtraJson) {
        const Json document = Json::parse(
            QStringLiteral("{\"version\":6,\"language\":\"%1\",\"title\":\"Test\",\"slots\":"
                           "[{\"id\":\"%2\",\"title\":\"%2\",%3\"questions\":%4}]}")
                .arg(language, slot,
                     slotExtraJson.isEmpty() ? QString() : slotExtraJson + QLatin1Char(','),
                     questionsJson)
                .toStdString());
        m_questionnaireCache.merge(QuestionnairePayload::fromJson(document));
    }
    // Forgets every cached questionnaire: the built-in questions hold again, in English.
    Q_INVOKABLE void clearQuestionnaireCache() {
        for (const QString& language : QuestionnaireCacheStore::supportedLanguages()) {
            QuestionnairePayload nothing;
            nothing.version = 6;
            nothing.language = language;
            m_questionnaireCache.merge(nothing);
        }
        m_questionnaireCache.setActiveLanguage(QStringLiteral("en"));
    }
    // Puts a participant of the shared store into a phase (its stored text), on a device and at a
    // queue position (-1: none), saved.
    Q_INVOKABLE void placeParticipant(Participant* participant, const QString& phase, int deviceId,
                                      int position) {
        participant->setCurrentPhase(phase);
        participant->setDeviceID(deviceId < 0 ? std::nullopt : std::optional<qint64>(deviceId));
        participant->setQueuePosition(position < 0 ? std::nullopt
                                                   : std::optional<qint64>(position));
        context().save();
    }
    // A status from the service double with `count` devices, "Device 1" … (their battery
    // `battery` percent), none of them worn.
    Q_INVOKABLE void publishDevices(int count, int battery) {
        StatusFixture fixture;
        for (int id = 1; id <= count; ++id) {
            fixture.devices.append(DeviceFixture{.deviceId = id, .battery = battery});
        }
        m_service.publishStatus(fixture.toJson());
    }
    // A status from the service double with one device, its alias `alias`, worn by no one.
    Q_INVOKABLE void publishDeviceWithAlias(int deviceId, const QString& alias) {
        StatusFixture fixture;
        fixture.devices.append(DeviceFixture{.deviceId = deviceId, .alias = alias});
        m_service.publishStatus(fixture.toJson());
    }
    // Gives a participant of the shared store a participant code, saved.
    Q_INVOKABLE void setParticipantCode(Participant* participant, const QString& code) {
        participant->setParticipantCode(code);
        context().save();
    }
    Q_INVOKABLE void clearStatus() { m_service.clearStatus(); }
    // What the service double answers to stage moves and wearer clearings.
    Q_INVOKABLE void setServiceAccepts(bool accepts) {
        m_service.stageMove.answer = accepts;
        m_service.wearerClearing.answer = accepts;
        m_service.mainConfirmation.answer = accepts;
    }
    // The stage moves the service double received: {deviceId, stage, queuePosition}.
    Q_INVOKABLE QVariantList stageMoves() const {
        QVariantList moves;
        for (const auto& call : m_service.stageMove.calls) {
            moves.append(QVariantMap{{"deviceId", call.deviceId},
                                     {"stage", phase::korvixStage(call.to)},
                                     {"queuePosition", call.queuePosition.value_or(-1)}});
        }
        return moves;
    }
    Q_INVOKABLE void clearServiceCalls() {
        m_service.stageMove.calls.clear();
        m_service.wearerClearing.calls.clear();
        m_service.mainConfirmation.calls.clear();
        m_service.recoveryTimer.calls.clear();
    }
    // The presentations the service double was asked to start (confirmations of the main stage)
    // and the recovery timers it was asked to start.
    Q_INVOKABLE int presentationStarts() const {
        return int(m_service.mainConfirmation.calls.size());
    }
    Q_INVOKABLE int recoveryTimerRequests() const {
        return int(m_service.recoveryTimer.calls.size());
    }
    // The devices whose wearer the service double was asked to clear.
    Q_INVOKABLE QVariantList wearerClearings() const {
        QVariantList devices;
        for (const qint64 deviceId : m_service.wearerClearing.calls) {
            devices.append(deviceId);
        }
        return devices;
    }
    // A control request that failed with an HTTP status, as the service records it.
    Q_INVOKABLE void failSubmission(int status) {
        m_service.setLastSubmissionError(KorvixError::httpError(status, QString()));
    }

    // Links an empty answer set to the participant's slot ("q1" to "q3"), handed to Korvix and
    // not taken yet, and saves it.
    Q_INVOKABLE void linkUnsentAnswers(Participant* participant, const QString& slot) {
        auto* answers = new Answers(QUuid::createUuid(), {});
        answers->setNotSentToKorvix(true);
        if (slot == u"q1") {
            participant->setQuestionnaire1(answers);
        } else if (slot == u"q2") {
            participant->setQuestionnaire2(answers);
        } else {
            participant->setQuestionnaire3(answers);
        }
        context().save();
    }
    // Gives a stored participant a device, as Korvix's assignment does.
    Q_INVOKABLE void setDevice(Participant* participant, int deviceId) {
        participant->setDeviceID(deviceId);
        context().save();
    }
    // The camera behind the QML singleton PhotoCamera: there or not, and the picture each
    // shutter press takes at once (none: the press waits).
    Q_INVOKABLE void setCameraAvailable(bool available) { m_camera.setAvailable(available); }
    Q_INVOKABLE void setCameraPicture(int width, int height, const QColor& color) {
        m_camera.setAutoPicture(picture(width, height, color));
    }
    Q_INVOKABLE int cameraCaptureCount() const { return m_camera.captureCount(); }
    Q_INVOKABLE bool cameraIsActive() const { return m_camera.isActive(); }

    // Questionnaire uploads wait for `releaseSubmissions` while held.
    Q_INVOKABLE void holdSubmissions(bool holds) { m_service.submission.holds = holds; }
    Q_INVOKABLE void releaseSubmissions() { m_service.submission.release(); }
    // Whether Korvix takes questionnaire uploads and progress reports from now on.
    Q_INVOKABLE void answerSubmissions(bool taken) {
        m_service.submission.answer = taken;
        m_service.questionnaireStatus.answer = taken;
    }
    Q_INVOKABLE int submissionCount() const { return int(m_service.submission.calls.size()); }
    // Deletes every participant of the shared store.
    Q_INVOKABLE void removeParticipants() {
        for (Participant* participant : context().fetchAll<Participant>()) {
            context().remove(participant);
        }
        context().save();
    }

    void install(std::unique_ptr<ModelContainer> container) {
        m_container = std::move(container);
        SharedObjects{
            .korvixService = &m_service,
            .modelContext = m_container->mainContext(),
            .phaseTimerStore = &m_timers,
            .questionnaireCache = &m_questionnaireCache,
        }
            .install();
        PhotoCameraSingleton::install(&m_camera);
    }
    void uninstall() {
        PhotoCameraSingleton::install(nullptr);
        SharedObjects::uninstall();
        m_container.reset();
    }

    // A clock the test moves by hand, as the shared clock, until `restoreClock()`.
    Q_INVOKABLE void useManualClock() {
        m_clock = std::make_unique<ManualClock>();
        Clock::setShared(m_clock.get());
    }
    Q_INVOKABLE void advanceClock(int ms) {
        if (m_clock) {
            m_clock->advance(std::chrono::milliseconds(ms));
        }
    }
    Q_INVOKABLE void restoreClock() {
        // What still waits on it (a signature pad's release) ends before the clock goes.
        advanceClock(60 * 60 * 1000);
        Clock::setShared(nullptr);
        m_clock.reset();
    }

    // What an item shows of an emoji drawn in the saturated colour `textColour` on a light
    // background: its `drawn` pixels (all but white and light grey) and those of them in the
    // text's colour. A black and white glyph is drawn in its text's colour; a colour emoji in
    // colours of its own.
    Q_INVOKABLE QVariantMap emojiPixels(QQuickItem* item, const QColor& textColour) const {
        QQuickWindow* window = item ? item->window() : nullptr;
        if (!window) {
            return {};
        }
        const QImage image = window->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const QRectF scene = item->mapRectToScene(item->boundingRect());
        const QRect area =
            QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & image.rect();
        int drawn = 0;
        int inTextColour = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.valueF() > 0.85 && pixel.hsvSaturationF() < 0.2) {
                    continue;
                }
                ++drawn;
                if (pixel.hsvSaturationF() > 0.6 &&
                    std::abs(pixel.hsvHueF() - textColour.hsvHueF()) < 0.05) {
                    ++inTextColour;
                }
            }
        }
        return {{QStringLiteral("drawn"), drawn}, {QStringLiteral("inTextColour"), inTextColour}};
    }

    // What assistive technology sees of an item (a popup's is its popup item), and what it
    // does to it.
    Q_INVOKABLE int accessibleRole(QObject* item) const {
        const auto* node = QAccessible::queryAccessibleInterface(item);
        return node ? int(node->role()) : -1;
    }
    Q_INVOKABLE QString accessibleName(QObject* item) const {
        return text(item, QAccessible::Name);
    }
    Q_INVOKABLE QString accessibleDescription(QObject* item) const {
        return text(item, QAccessible::Description);
    }
    Q_INVOKABLE bool accessibleChecked(QObject* item) const {
        const auto* node = QAccessible::queryAccessibleInterface(item);
        return node && node->state().checked;
    }
    Q_INVOKABLE QStringList accessibleActions(QObject* item) const {
        auto* node = QAccessible::queryAccessibleInterface(item);
        return node && node->actionInterface() ? node->actionInterface()->actionNames()
                                               : QStringList();
    }
    Q_INVOKABLE bool doAccessibleAction(QObject* item, const QString& action) const {
        auto* node = QAccessible::queryAccessibleInterface(item);
        if (!node || !node->actionInterface()) {
            return false;
        }
        node->actionInterface()->doAction(action);
        return true;
    }
    // As a screen reader or an automation tool sets a field's text: no key is pressed.
    Q_INVOKABLE void setAccessibleValue(QObject* item, const QString& value) const {
        if (auto* node = QAccessible::queryAccessibleInterface(item)) {
            node->setText(QAccessible::Value, value);
        }
    }
    // The names of the nodes directly under an item's node, as they are read.
    Q_INVOKABLE QStringList accessibleChildNames(QObject* item) const {
        QStringList names;
        if (const auto* node = QAccessible::queryAccessibleInterface(item)) {
            for (int i = 0; i < node->childCount(); ++i) {
                names.append(node->child(i)->text(QAccessible::Name));
            }
        }
        return names;
    }

private:
    ModelContext& context() { return *m_container->mainContext(); }
    static QString text(QObject* item, QAccessible::Text kind) {
        const auto* node = QAccessible::queryAccessibleInterface(item);
        return node ? node->text(kind) : QString();
    }

    static QVariant value(const ConnectionState& state) {
        return QVariant::fromValue(ConnectionStateValue(state));
    }

    KorvixServiceDouble m_service;
    FakePhotoCamera m_camera;
    PhaseTimerStore m_timers;
    QuestionnaireCacheStore m_questionnaireCache;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<ManualClock> m_clock;
};

// The settings card's discovery in these tests: sources that send nothing and find the
// one host the tests expect, so that no test sends a probe anywhere.
class ListedDiscoveryTransport final : public KorvixDiscoveryTransport {
public:
    QCoro::Task<QList<KorvixDiscoveryCandidate>> browseBonjour(double) override {
        co_return QList<KorvixDiscoveryCandidate>{};
    }
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeUDP(double) override {
        co_return QList<KorvixDiscoveryCandidate>{
            {"Korvix Desk 7", "10.0.0.7", 18080, "s-7", "v1", KorvixDiscoverySource::udpProbe}};
    }
    QCoro::Task<QList<KorvixDiscoveryCandidate>> probeHTTP(double) override {
        co_return QList<KorvixDiscoveryCandidate>{};
    }
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        m_environment = std::make_unique<TestEnvironment>();
        // As under a screen reader: the controls fill in what they tell it.
        QAccessible::setActive(true);
        auto opened = ModelContainer::open();
        if (!opened.container) {
            qFatal("cannot open the test store: %s", qPrintable(opened.error));
        }
        m_support = std::make_unique<TestSupport>();
        m_support->install(std::move(opened.container));
        qmlRegisterSingletonInstance("Vantaline.Test", 1, 0, "TestSupport", m_support.get());
        m_discovery =
            std::make_unique<KorvixLANDiscovery>(std::make_shared<ListedDiscoveryTransport>());
        KorvixConnectionSettings::setDefaultDiscovery(m_discovery.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { qmlEngineSetup::prepare(*engine); }
    void cleanupTestCase() {
        KorvixConnectionSettings::setDefaultDiscovery(nullptr);
        m_support->uninstall();
        m_environment.reset();
    }

private:
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<TestSupport> m_support;
    std::unique_ptr<KorvixLANDiscovery> m_discovery;
};

QUICK_TEST_MAIN_WITH_SETUP(vantaline_qml, Setup)
#include "tst_qml.moc"
