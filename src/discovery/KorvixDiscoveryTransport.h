#pragma once

#include "discovery/KorvixDiscoveryCandidate.h"

#include <QCoroTask>
#include <QList>

// The three ways of finding Korvix hosts, each bounded by a budget in seconds. None of them
// fails: each gives what it found, possibly nothing. Started in this order by a search.
class KorvixDiscoveryTransport {
public:
    virtual ~KorvixDiscoveryTransport() = default;

    virtual QCoro::Task<QList<KorvixDiscoveryCandidate>> browseBonjour(double budget) = 0;
    virtual QCoro::Task<QList<KorvixDiscoveryCandidate>> probeUDP(double budget) = 0;
    virtual QCoro::Task<QList<KorvixDiscoveryCandidate>> probeHTTP(double budget) = 0;
};
