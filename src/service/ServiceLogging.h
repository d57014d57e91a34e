#pragma once

#include "platform/Log.h"

#include <QLoggingCategory>

// The service library's log category, "com.zub.korvix.vantaline.ZubKorvixService".
Q_DECLARE_LOGGING_CATEGORY(lcService)
