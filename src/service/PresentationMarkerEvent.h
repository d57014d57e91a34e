#pragma once

#include <QString>
#include <QtGlobal>

// The two markers the queue board puts on Korvix's timeline around a presentation.
enum class PresentationMarkerEvent { presentationStarted, presentationEnded };

namespace presentationMarkerEvent {

// 201 for the start, 202 for the end.
inline qint64 markerCode(PresentationMarkerEvent event) {
    return 201 + static_cast<qint64>(event);
}

// The marker's label, which is also the event word of its value.
inline QString word(PresentationMarkerEvent event) {
    return event == PresentationMarkerEvent::presentationStarted
               ? QStringLiteral("presentation_started")
               : QStringLiteral("presentation_ended");
}

} // namespace presentationMarkerEvent
