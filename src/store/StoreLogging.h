#pragma once

#include "platform/Log.h"

#include <QLoggingCategory>

// The store library's log category, "com.zub.korvix.vantaline.Store".
Q_DECLARE_LOGGING_CATEGORY(lcStore)
