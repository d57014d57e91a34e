#include "app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "com.zub.korvix.vantaline.App")
