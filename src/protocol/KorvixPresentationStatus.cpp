/*
 * Reads the presentation timer Korvix runs, through either JSON view. The start, duration and end
 * are read with `required`, and the source is optional.
 */
#include "protocol/KorvixPresentationStatus.h"

#include "protocol/JsonElementView.h"

template <typename View>
KorvixPresentationStatus KorvixPresentationStatus::readFrom(const View& value) {
    const jsonread::ObjectView<View> o(value);
    KorvixPresentationStatus r;
    // The three times are stored as sent; nothing here checks that ends_ms equals started_ms plus
    // the duration.
    r.startedMs = o.template required<qint64>("started_ms");
    r.durationSeconds = o.template required<qint64>("duration_seconds");
    r.endsMs = o.template required<qint64>("ends_ms");
    r.source = o.template optional<QString>("source");
    return r;
}

KorvixPresentationStatus KorvixPresentationStatus::fromJson(const Json& j) {
    return readFrom(jsonread::TreeView(j));
}

template KorvixPresentationStatus KorvixPresentationStatus::readFrom(const jsonread::TreeView&);
template KorvixPresentationStatus KorvixPresentationStatus::readFrom(const jsonread::ElementView&);
