// The recording stream: Korvix's recording state of each device, patched into the current
// status. It reopens with its own short backoff and never touches the status connection.

#include "service/ZubKorvixService.h"

#include "platform/Clock.h"
#include "service/DocumentReader.h"
#include "service/KorvixLink.h"
#include "service/KorvixStream.h"
#include "service/ServiceLogging.h"

#include <algorithm>
#include <unordered_map>

namespace {

const QString recordingStreamPath = QStringLiteral("/v1/recording/stream");
// Frames of any other kind are logged and dropped in handleRecordingFrame.
const QString recordingKind = QStringLiteral("recording.status");

// Whether the block's recording state differs from the device's in what the screens show.
bool recordingStateDiffers(const KorvixRecordingStatus& current,
                           const KorvixRecordingStatus& next) {
    // Only these four fields count. When they match, the whole block is skipped, so differences in
    // its other fields never reach the status.
    return current.acquiring != next.acquiring || current.intent != next.intent ||
           current.deviceActual != next.deviceActual || current.agreement != next.agreement;
}

} // namespace

// A stale generation is ignored. A pending reconnect is cancelled and any existing stream is
// closed before the new one opens, so only one recording stream is tracked; without a URL it stays
// closed.
void ZubKorvixService::openRecordingStream(quint64 generation) {
    if (!m_link->isCurrent(generation)) {
        return;
    }
    cancelTask(m_recordingReconnectTask);
    if (m_recordingStream) {
        m_recordingStream->close(std::nullopt);
    }
    m_recordingStream.clear();
    const std::optional<QUrl> url =
        KorvixLink::webSocketURL(m_link->activeHost(), recordingStreamPath);
    if (!url) {
        return; // stays closed until the status stream opens again
    }
    auto* stream = new KorvixStream(this);
    m_recordingStream = stream;
    // Checks both stream identity and generation, so signals from a replaced stream, or from one
    // opened for an older connection, are ignored.
    const auto isLive = [this, stream, generation] {
        return m_link->isCurrent(generation) && stream == m_recordingStream;
    };
    QObject::connect(stream, &KorvixStream::textReceived, this,
                     [this, isLive, generation](const QString& text) {
                         if (isLive()) {
                             // Decoding is handed over as a closure rather than run here, so the
                             // signal handler returns at once.
                             readRecordingFrame(
                                 [text] { return decodeJson<RecordingStatusFrame>(text.toUtf8()); },
                                 m_recordingStream, generation);
                         }
                     });
    QObject::connect(stream, &KorvixStream::binaryReceived, this,
                     [this, isLive, generation](const QByteArray& data) {
                         if (isLive()) {
                             readRecordingFrame(
                                 [data] { return decodeJson<RecordingStatusFrame>(data); },
                                 m_recordingStream, generation);
                         }
                     });
    QObject::connect(
        stream, &KorvixStream::failed, this,
        [this, isLive, generation](const QString& description) {
            qCCritical(lcService).noquote()
                << QStringLiteral("recording stream receive failed error=%1").arg(description);
            // Failures are always logged, but only the live stream triggers a reconnect.
            if (isLive()) {
                scheduleRecordingReconnect(generation);
            }
        });
    stream->open(*url);
}

QCoro::Task<>
ZubKorvixService::readRecordingFrame(std::function<Decoded<RecordingStatusFrame>()> read,
                                     QPointer<KorvixStream> stream, quint64 generation) {
    const QPointer<ZubKorvixService> self(this);
    // Read off the event loop, in order with the status stream's frames.
    QCoro::Task<std::optional<Decoded<RecordingStatusFrame>>> reading =
        m_reader->read<Decoded<RecordingStatusFrame>>(std::move(read));
    const std::optional<Decoded<RecordingStatusFrame>> decoded = co_await std::move(reading);
    // Checked again after the read, since the stream may have been replaced or the connection
    // changed while decoding; a read that yields nothing is dropped.
    if (!self || !decoded || !stream || stream != m_recordingStream ||
        !m_link->isCurrent(generation)) {
        co_return;
    }
    handleRecordingFrame(*decoded);
}

void ZubKorvixService::handleRecordingFrame(const Decoded<RecordingStatusFrame>& decoded) {
    // A frame of another kind gets the same log line as one that failed to decode.
    if (!decoded || decoded.value().kind != recordingKind) {
        qCCritical(lcService).noquote() << QStringLiteral("recording stream frame decode failed");
        return;
    }
    const RecordingStatusFrame& frame = decoded.value();
    // Older timestamps are dropped and equal ones accepted: with the mark at 1000, a frame at 999
    // is ignored and one at 1000 is applied. Frames without a timestamp are always applied and
    // leave the mark as it is.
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
    // There is nothing to patch without a status, and an empty frame changes nothing.
    if (!m_currentStatus || blocks.isEmpty()) {
        return;
    }
    // Copied only when a block changes something: most frames repeat what the status says.
    std::optional<KorvixStatusMessage> patched;
    // Where each device is (the first of a repeated id): one walk of the list per frame rather
    // than one per block, which grew with the square of the study's size.
    std::unordered_map<qint64, qsizetype> indexById;
    indexById.reserve(std::size_t(m_currentStatus->devices.size()));
    for (qsizetype i = 0; i < m_currentStatus->devices.size(); ++i) {
        // try_emplace keeps the first index, so blocks for a repeated id only ever patch that
        // first device.
        indexById.try_emplace(m_currentStatus->devices.at(i).deviceId, i);
    }
    for (const RecordingStatusBlock& block : blocks) {
        const auto found = indexById.find(block.deviceId);
        if (found == indexById.end()) {
            continue;
        }
        const qsizetype index = found->second;
        const KorvixDevice& device =
            (patched ? patched->devices : m_currentStatus->devices).at(index);
        // A device without any recording state yet always takes the block's state.
        if (device.recordingStatus &&
            !recordingStateDiffers(*device.recordingStatus, block.recordingStatus)) {
            continue;
        }
        if (!patched) {
            patched = *m_currentStatus;
        }
        patched->devices[index].recordingStatus = block.recordingStatus;
    }
    if (!patched) {
        return;
    }
    // The status is replaced and counted as a new revision only when at least one block changed
    // something.
    replaceCurrentStatus(std::move(*patched));
    incrementStatusRevision();
}

void ZubKorvixService::scheduleRecordingReconnect(quint64 generation) {
    // Only one reconnect is pending at a time; a second failure while waiting is absorbed.
    if (!m_link->isCurrent(generation) || m_recordingReconnectTask) {
        return;
    }
    // The delay comes from the recording backoff, which openStreams resets whenever the status
    // stream opens.
    const double delay = m_recordingBackoff.nextDelaySeconds(*m_random);
    const TaskHandle task;
    m_recordingReconnectTask = task;
    reopenRecordingStreamAfter(task, delay, generation);
}

QCoro::Task<> ZubKorvixService::reopenRecordingStreamAfter(TaskHandle task, double delaySeconds,
                                                           quint64 generation) {
    const QPointer<ZubKorvixService> self(this);
    co_await m_clock->sleep(ReconnectBackoff::asDuration(delaySeconds));
    // Gives up if the service went away, a newer opening cancelled this reconnect, or the
    // connection moved to another generation.
    if (!self || task.isCancelled() || !m_link->isCurrent(generation)) {
        co_return;
    }
    m_recordingReconnectTask.reset(); // so that the opening does not cancel this task
    openRecordingStream(generation);
}
