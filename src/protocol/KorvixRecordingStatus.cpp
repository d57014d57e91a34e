/*
 * Reads a device's recording status through either JSON view; `fromJson` wraps a parsed tree in a
 * `TreeView`.
 */
#include "protocol/KorvixRecordingStatus.h"

#include "protocol/JsonElementView.h"

template <typename View>
KorvixRecordingStatus KorvixRecordingStatus::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    KorvixRecordingStatus r;
    r.status = o.template required<QString>("status");
    // Only status, acquiring, sd_ok and stale are read with `required`; every other field, the
    // agreement record included, stays empty when its key is absent.
    r.acquiring = o.template required<bool>("acquiring");
    r.sdOk = o.template required<bool>("sd_ok");
    r.finalizeSeq = o.template optional<qint64>("finalize_seq");
    // stale is stored as sent, next to last_seen_ms; the two are not checked against each other.
    r.stale = o.template required<bool>("stale");
    r.lastSeenMs = o.template optional<qint64>("last_seen_ms");
    r.intent = o.template optional<QString>("intent");
    r.deviceActual = o.template optional<QString>("device_actual");
    r.agreement = o.template optional<RecordingAgreement>("agreement");
    r.intentAtMs = o.template optional<qint64>("intent_at_ms");
    r.deviceSummaryAtMs = o.template optional<qint64>("device_summary_at_ms");
    return r;
}

KorvixRecordingStatus KorvixRecordingStatus::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

// `readFrom` is defined only in this file, so these explicit instantiations are the only view
// types that link.
template KorvixRecordingStatus KorvixRecordingStatus::readFrom(const jsonread::TreeView&);
template KorvixRecordingStatus KorvixRecordingStatus::readFrom(const jsonread::ElementView&);
