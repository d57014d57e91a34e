#pragma once

#include "discovery/KorvixDiscoverySource.h"

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

// One Korvix host found on the local network. A value: two candidates are equal only when
// every field is.
struct KorvixDiscoveryCandidate {
    QString displayName; // may be empty
    QString host;        // exactly as the source produced it
    quint16 port = 0;
    QString sessionId;  // may be empty
    QString apiVersion; // may be empty
    KorvixDiscoverySource source = KorvixDiscoverySource::bonjour;

    // "<host>:<port>", the port in decimal. Lists show candidates by this id.
    QString id() const;

    friend bool operator==(const KorvixDiscoveryCandidate&,
                           const KorvixDiscoveryCandidate&) = default;
};

size_t qHash(const KorvixDiscoveryCandidate& candidate, size_t seed = 0);
