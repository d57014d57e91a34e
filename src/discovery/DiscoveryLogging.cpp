#include "discovery/DiscoveryLogging.h"

// Debug lines only when asked for (QT_LOGGING_RULES="com.zub.korvix.vantaline.*.debug=true").
Q_LOGGING_CATEGORY(lcDiscovery, "com.zub.korvix.vantaline.KorvixDiscovery", QtInfoMsg)
