#pragma once

#include "runner/ActualQuestionnaireController.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The runner's controller as a QML type of this module; its class lives with the runner's logic
// in runner/, which knows nothing of QML.
struct ActualQuestionnaireControllerForeign {
    Q_GADGET
    QML_FOREIGN(ActualQuestionnaireController)
    QML_NAMED_ELEMENT(ActualQuestionnaireController)
};

// The records the runner hands to QML, known to the QML tooling by their properties.
struct ParticipantForeign {
    Q_GADGET
    QML_FOREIGN(Participant)
    QML_ANONYMOUS
};

struct AnswersForeign {
    Q_GADGET
    QML_FOREIGN(Answers)
    QML_ANONYMOUS
};

// The intake's part of the runner, for its ending screen and device list (made by the runner).
struct Q0IntakeForeign {
    Q_GADGET
    QML_FOREIGN(Q0Intake)
    QML_NAMED_ELEMENT(Q0Intake)
    QML_UNCREATABLE("The runner makes its intake.")
};
