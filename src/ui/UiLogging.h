#pragma once

#include "platform/Log.h"

#include <QLoggingCategory>

// The UI foundation's log category, "com.zub.korvix.vantaline.Ui".
Q_DECLARE_LOGGING_CATEGORY(lcUi)
