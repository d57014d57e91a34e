#pragma once

// The status documents that the tests of recording availability share: device 7 worn by
// participant "P-7", with the recording state and readiness each test gives, and the texts
// that block a start.

#include "StatusFixtures.h"

#include <QString>
#include <optional>

extern const QString offlineText;
extern const QString noReadinessText;

ReadinessFixture readiness(const QString& provisioning);
// Device 7 with the given recording state, worn by participant "P-7" whose readiness is given.
StatusFixture deviceSeven(std::optional<RecordingFixture> recording,
                          std::optional<ReadinessFixture> participantReadiness);
RecordingFixture recordingState(bool acquiring, std::optional<QString> intent,
                                std::optional<QString> agreement, bool stale = false,
                                bool sdOk = true);
