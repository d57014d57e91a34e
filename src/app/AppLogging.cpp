#include "app/AppLogging.h"

// Debug lines only when asked for (QT_LOGGING_RULES="com.zub.korvix.vantaline.*.debug=true").
Q_LOGGING_CATEGORY(lcApp, "com.zub.korvix.vantaline.App", QtInfoMsg)
