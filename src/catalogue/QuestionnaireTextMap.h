#pragma once

#include <QMap>
#include <QString>

// A JSON object whose values are all strings ("explainerMap", "answerFields"); read and written
// as any string map (`jsonread`, `jsonwrite::textMap`).
using QuestionnaireTextMap = QMap<QString, QString>;
