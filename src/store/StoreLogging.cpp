#include "store/StoreLogging.h"

// Debug lines only when asked for (QT_LOGGING_RULES="com.zub.korvix.vantaline.*.debug=true").
Q_LOGGING_CATEGORY(lcStore, "com.zub.korvix.vantaline.Store", QtInfoMsg)
