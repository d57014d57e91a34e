/*
 * Reads the JSON body Korvix sends with a refused request; every key is read with `optional`, so
 * an absent key leaves its field empty.
 */
#include "protocol/KorvixErrorEnvelope.h"

KorvixErrorEnvelope::Warning KorvixErrorEnvelope::Warning::fromJson(const Json& j) {
    const jsonread::Object o(j);
    return {o.optional<QString>("code"), o.optional<QString>("message")};
}

KorvixErrorEnvelope KorvixErrorEnvelope::fromJson(const Json& j) {
    const jsonread::Object o(j);
    KorvixErrorEnvelope e;
    e.command = o.optional<QString>("command");
    // An absent "warnings" key gives an empty list.
    e.warnings = o.optional<QList<Warning>>("warnings", {});
    e.error = o.optional<QString>("error");
    e.message = o.optional<QString>("message");
    return e;
}
