// The recording stream: Korvix's recording state of each device, patched into the current
// status. It reopens with its own short backoff and never touches the status connection.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "platform/RandomSource.h"
#include "service/ServiceLogging.h"

#include <QWebSocket>
#include <algorithm>
#include <cmath>

namespace {

const QString recordingStreamPath = QStringLiteral("/v1/recording/stream");
const QString recordingKind = QStringLiteral("recording.status");

// Whether the block's recording state differs from the device's in what the screens show.
bool recordingStateDiffers(const KorvixRecordingStatus& current,
                           const KorvixRecordingStatus& next) {
    return current.acquiring != next.acquiring || current.intent != next.intent ||
           current.deviceActual != next.deviceActual || current.agreement != next.agreement;
}

} // namespace

void ZubKorvixService::openRecordingStream(quint64 generation) {
    if (!isCurrent(generation)) {
        return;
    }
    cancelTask(m_recordingReconnectTask);
    retireSocket(m_recordingStream, std::nullopt);
    m_recordingStream.clear();
    const std::optional<QUrl> url = webSocketURL(m_activeHost, recordingStreamPath);
    if (!url) {
        return; // stays closed until the status stream opens again
    }
    QWebSocket* socket = makeWebSocket();
    m_recordingStream = socket;
    cancelTask(m_recordingStreamReceiveTask);
    const TaskHandle receive;
    m_recordingStreamReceiveTask = receive;
    watchRecordingSocket(socket, generation, receive);
    socket->open(*url);
}

void ZubKorvixService::watchRecordingSocket(QWebSocket* socket, quint64 generation,
                                            TaskHandle task) {
    const auto isLive = [this, socket, generation, task] {
        if (task.isCancelled()) {
            return false;
        }
        if (!isCurrent(generation) || socket != m_recordingStream) {
            task.cancel();
            return false;
        }
        return true;
    };
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, isLive](const QString& text) {
                         if (isLive()) {
                             handleRecordingFrame(text.toUtf8());
                         }
                     });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, isLive](const QByteArray& data) {
                         if (isLive()) {
                             handleRecordingFrame(data);
                         }
                     });
    const auto fail = [this, socket, generation, task] {
        if (task.isCancelled()) {
            return;
        }
        task.cancel();
        qCCritical(lcService).noquote()
            << QStringLiteral("recording stream receive failed error=%1")
                   .arg(describeSocketFailure(socket));
        if (isCurrent(generation) && socket == m_recordingStream) {
            scheduleRecordingReconnect(generation);
        }
    };
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     fail);
    QObject::connect(socket, &QWebSocket::disconnected, this, fail);
}

void ZubKorvixService::handleRecordingFrame(const QByteArray& data) {
    Decoded<RecordingStatusFrame> decoded = decodeJson<RecordingStatusFrame>(data);
    if (!decoded || decoded.value().kind != recordingKind) {
        qCCritical(lcService).noquote() << QStringLiteral("recording stream frame decode failed");
        return;
    }
    const RecordingStatusFrame& frame = decoded.value();
    if (frame.tsMs && m_lastAcceptedRecordingTimestampMs &&
        *frame.tsMs < *m_lastAcceptedRecordingTimestampMs) {
        return;
    }
    if (frame.tsMs) {
        m_lastAcceptedRecordingTimestampMs = frame.tsMs;
    }
    applyRecordingStatusBlocks(frame.devices);
}

void ZubKorvixService::applyRecordingStatusBlocks(const QList<RecordingStatusBlock>& blocks) {
    if (!m_currentStatus || blocks.isEmpty()) {
        return;
    }
    // Copied only when a block changes something: most frames repeat what the status says.
    std::optional<KorvixStatusMessage> patched;
    for (const RecordingStatusBlock& block : blocks) {
        const QList<KorvixDevice>& devices = patched ? patched->devices : m_currentStatus->devices;
        const auto device =
            std::find_if(devices.cbegin(), devices.cend(),
                         [&](const KorvixDevice& d) { return d.deviceId == block.deviceId; });
        if (device == devices.cend()) {
            continue;
        }
        if (device->recordingStatus &&
            !recordingStateDiffers(*device->recordingStatus, block.recordingStatus)) {
            continue;
        }
        const qsizetype index = device - devices.cbegin();
        if (!patched) {
            patched = *m_currentStatus;
        }
        patched->devices[index].recordingStatus = block.recordingStatus;
    }
    if (!patched) {
        return;
    }
    replaceCurrentStatus(std::move(*patched));
    incrementStatusRevision();
}

void ZubKorvixService::scheduleRecordingReconnect(quint64 generation) {
    if (!isCurrent(generation) || m_recordingReconnectTask) {
        return;
    }
    const qint64 attempt = ++m_recordingReconnectAttempts;
    const double base =
        std::min(0.4 * std::pow(2.0, double(std::min<qint64>(attempt - 1, 4))), 5.0);
    const double delay = std::max(base + m_random->uniform(-base / 4, base / 4), 0.2);
    const TaskHandle task;
    m_recordingReconnectTask = task;
    reopenRecordingStreamAfter(task, delay, generation);
}

QCoro::Task<> ZubKorvixService::reopenRecordingStreamAfter(TaskHandle task, double delaySeconds,
                                                           quint64 generation) {
    QPointer<ZubKorvixService> self(this);
    co_await m_clock->sleep(std::chrono::milliseconds(std::llround(delaySeconds * 1000)));
    if (!self || task.isCancelled() || !isCurrent(generation)) {
        co_return;
    }
    m_recordingReconnectTask.reset(); // so that the opening does not cancel this task
    openRecordingStream(generation);
}
