/*
 * Defines the lcUi logging category that the UI code warns through.
 */
#include "ui/UiLogging.h"

Q_LOGGING_CATEGORY(lcUi, "com.zub.korvix.vantaline.Ui")
