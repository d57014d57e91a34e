#pragma once

#include "platform/Log.h"

#include <QLoggingCategory>

// The discovery library's log category, "com.zub.korvix.vantaline.KorvixDiscovery".
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)
