#include "service/ServiceLogging.h"

// Debug lines only when asked for (QT_LOGGING_RULES="com.zub.korvix.vantaline.*.debug=true").
Q_LOGGING_CATEGORY(lcService, "com.zub.korvix.vantaline.ZubKorvixService", QtInfoMsg)
