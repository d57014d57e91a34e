#pragma once

#include "platform/Log.h"

#include <QLoggingCategory>

// The app library's log category, "com.zub.korvix.vantaline.App".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
