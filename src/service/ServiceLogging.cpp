#include "service/ServiceLogging.h"

Q_LOGGING_CATEGORY(lcService, "com.zub.korvix.vantaline.ZubKorvixService")
