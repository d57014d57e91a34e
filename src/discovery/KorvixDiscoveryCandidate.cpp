/*
 * Gives each candidate its host:port id, and a hash that covers every field, in step with
 * equality.
 */
#include "discovery/KorvixDiscoveryCandidate.h"

QString KorvixDiscoveryCandidate::id() const {
    return host + u':' + QString::number(port);
}

size_t qHash(const KorvixDiscoveryCandidate& c, size_t seed) {
    return qHashMulti(seed, c.displayName, c.host, c.port, c.sessionId, c.apiVersion,
                      static_cast<int>(c.source));
}
