/*
 * Defines the questionnaire logging category, with messages enabled from info level up.
 */
#include "catalogue/QuestionnaireLogging.h"

Q_LOGGING_CATEGORY(lcQuestionnaires, "com.zub.korvix.vantaline.Questionnaires", QtInfoMsg)
