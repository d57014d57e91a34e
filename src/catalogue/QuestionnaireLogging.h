#pragma once

#include "platform/Log.h"

#include <QLoggingCategory>

// The questionnaire catalogue's category: "com.zub.korvix.vantaline.Questionnaires".
Q_DECLARE_LOGGING_CATEGORY(lcQuestionnaires)
