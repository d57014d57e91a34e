#include "discovery/DiscoveryLogging.h"

Q_LOGGING_CATEGORY(lcDiscovery, "com.zub.korvix.vantaline.KorvixDiscovery")
