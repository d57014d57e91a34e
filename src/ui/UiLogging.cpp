#include "ui/UiLogging.h"

// Debug lines only when asked for (QT_LOGGING_RULES="com.zub.korvix.vantaline.*.debug=true").
Q_LOGGING_CATEGORY(lcUi, "com.zub.korvix.vantaline.Ui", QtInfoMsg)
