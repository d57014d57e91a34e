#pragma once

#include "protocol/JsonReading.h"

#include <QList>
#include <QString>
#include <optional>

// The JSON body Korvix sends with a refused request. Every key is optional.
struct KorvixErrorEnvelope {
    struct Warning {
        std::optional<QString> code;
        std::optional<QString> message;

        static Warning fromJson(const Json& j);
    };

    std::optional<QString> command;
    QList<Warning> warnings;
    std::optional<QString> error;
    std::optional<QString> message;

    static KorvixErrorEnvelope fromJson(const Json& j);
};
