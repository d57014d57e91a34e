#pragma once

#include "protocol/ConnectionState.h"
#include "protocol/KorvixDevice.h"
#include "protocol/KorvixStudyInfoReadiness.h"

#include <QList>
#include <QString>
#include <optional>

// The five status rows of the intake's ending screen: the connection to Korvix, the chosen
// device's online state, the study information, the heart rate and the back electrode.
enum class Q0StatusState { good, unknown, bad };

struct Q0StatusItem {
    QString title;
    std::optional<QString> detail;
    Q0StatusState state = Q0StatusState::unknown;
    bool isMuted = false;

    bool operator==(const Q0StatusItem&) const = default;
};

namespace q0EndingStatus {

// Always five rows, in the order above. The heart-rate and electrode rows are muted unless the
// device is acquiring.
QList<Q0StatusItem> statusItems(const ConnectionState& connection,
                                const std::optional<KorvixDevice>& selectedDevice,
                                const std::optional<KorvixStudyInfoReadiness>& readiness);
// The readiness the study-info row shows: Korvix's latest answer to the intake when there is
// one, else what Korvix's status says of the selected device's wearer, else none.
std::optional<KorvixStudyInfoReadiness>
shownReadiness(const std::optional<KorvixStudyInfoReadiness>& intakeReadiness,
               const std::optional<KorvixDevice>& selectedDevice);
// "good", "unknown" or "bad".
QString stateName(Q0StatusState state);

} // namespace q0EndingStatus
