/*
 * Runs one Avahi browse and its resolves on the Bonjour thread. `open` builds the poll, the client
 * and the service browser. The browse callback turns Avahi's per-interface events into one found
 * and one removed per name. `resolve` starts a service resolver that leaves out addresses; its
 * answer starts an A-record browser. Both callbacks end in `answerLater`, which queues the report.
 * `m_resolves`, keyed by name, is the shared state: cancelling or replacing a resolve removes its
 * entry, and a queued report whose entry is gone emits nothing.
 */
#include "discovery/AvahiBrowseConnection.h"

#include "discovery/AvahiQtPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/defs.h>
#include <avahi-common/error.h>

#include <QtEndian>

// Avahi calls back from inside its D-Bus dispatch. Nothing is freed there: a resolve that has
// its answer is released by a queued call on this thread. The signals go to another thread, so
// their receivers never run inside a callback.

// One resolve: first the service's SRV and TXT records, then the A records of its host. A host
// without an IPv4 address is reported without addresses once Avahi has no more to say.
struct AvahiBrowseConnection::Resolve {
    AvahiBrowseConnection* owner = nullptr;
    AvahiServiceResolver* serviceResolver = nullptr;
    AvahiRecordBrowser* addressBrowser = nullptr;
    BonjourResolvedService result;
    // Set by `answerLater`; after that both callbacks ignore anything Avahi still reports for this
    // resolve, so each resolve is answered at most once.
    bool answered = false;
    // Chooses `resolveFailed` over `serviceResolved` when the queued report runs.
    bool failed = false;

    ~Resolve() { release(); }

    // Frees the Avahi objects; must happen before the client goes, which frees them itself.
    void release() {
        if (addressBrowser) {
            // `std::exchange` nulls each field before freeing, so `release` may run again (cancel,
            // then the destructor) without freeing twice.
            avahi_record_browser_free(std::exchange(addressBrowser, nullptr));
        }
        if (serviceResolver) {
            avahi_service_resolver_free(std::exchange(serviceResolver, nullptr));
        }
    }
};

struct AvahiBrowseConnection::Callbacks {
    static void client(AvahiClient* client, AvahiClientState state, void* userdata) {
        // Only a failed client is passed on; the browser counts a `failed` that comes before
        // `browsing` as a failure to start.
        if (state == AVAHI_CLIENT_FAILURE) {
            auto* self = static_cast<AvahiBrowseConnection*>(userdata);
            emit self->failed(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
        }
    }

    static void browse(AvahiServiceBrowser* browser, AvahiIfIndex, AvahiProtocol,
                       AvahiBrowserEvent event, const char* name, const char*, const char*,
                       AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<AvahiBrowseConnection*>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            const QString service = QString::fromUtf8(name);
            // Example: a name seen over IPv4 and IPv6 on one interface counts 1 (found is
            // emitted), then 2 (nothing). Losing one sighting gives 1 (nothing), losing the other
            // gives 0 (removed is emitted).
            if (++self->m_sightings[service] == 1) {
                emit self->serviceFound(service);
            }
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            const QString service = QString::fromUtf8(name);
            const auto sightings = self->m_sightings.find(service);
            // A removal of a name never counted finds no entry and emits nothing.
            if (sightings != self->m_sightings.end() && --sightings.value() <= 0) {
                self->m_sightings.erase(sightings);
                emit self->serviceRemoved(service);
            }
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            emit self->failed(QString::fromUtf8(
                avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser)))));
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    static void service(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                        AvahiResolverEvent event, const char*, const char*, const char*,
                        const char* hostName, const AvahiAddress*, uint16_t port,
                        AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
        auto* resolve = static_cast<Resolve*>(userdata);
        // A set `addressBrowser` means the SRV answer is already taken and the address lookup is
        // under way.
        if (resolve->answered || resolve->addressBrowser) {
            return; // Avahi reports later changes too; the first answer is the one
        }
        if (event != AVAHI_RESOLVER_FOUND || !hostName) {
            resolve->failed = true;
            resolve->owner->answerLater(resolve);
            return;
        }
        resolve->result.hostName = QString::fromUtf8(hostName);
        resolve->result.port = port;
        // TXT entries are copied as raw bytes with their stated size, so entries need no
        // terminating zero.
        for (AvahiStringList* entry = txt; entry; entry = avahi_string_list_get_next(entry)) {
            resolve->result.txtRecord.append(
                QByteArray(reinterpret_cast<const char*>(avahi_string_list_get_text(entry)),
                           static_cast<qsizetype>(avahi_string_list_get_size(entry))));
        }
        // The resolver was made with AVAHI_LOOKUP_NO_ADDRESS, so the addresses are looked up here;
        // asking only for type A gives IPv4 alone.
        resolve->addressBrowser = avahi_record_browser_new(
            avahi_service_resolver_get_client(resolver), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
            hostName, AVAHI_DNS_CLASS_IN, AVAHI_DNS_TYPE_A, AvahiLookupFlags(0), address, resolve);
        if (!resolve->addressBrowser) {
            // Not a failure: the answer carries host name and port, with no addresses.
            resolve->owner->answerLater(resolve); // reported by host name
        }
    }

    static void address(AvahiRecordBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                        const char*, uint16_t clazz, uint16_t type, const void* rdata, size_t size,
                        AvahiLookupResultFlags, void* userdata) {
        auto* resolve = static_cast<Resolve*>(userdata);
        if (resolve->answered) {
            return;
        }
        switch (event) {
        case AVAHI_BROWSER_NEW:
            if (clazz != AVAHI_DNS_CLASS_IN || type != AVAHI_DNS_TYPE_A || size != 4) {
                return;
            }
            resolve->result.addresses.append(
                QHostAddress(qFromBigEndian<quint32>(static_cast<const uchar*>(rdata))));
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_FAILURE:
            break; // no IPv4 address to be had: the host name will do
        case AVAHI_BROWSER_REMOVE:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            return;
        }
        // Reached after the first address too, so `answered` is set at once and later A records
        // are ignored: a result holds at most one address.
        resolve->owner->answerLater(resolve);
    }
};

AvahiBrowseConnection::AvahiBrowseConnection() = default;

AvahiBrowseConnection::~AvahiBrowseConnection() {
    // Resolves are released before the client is freed; queued reports may still hold a `Resolve`,
    // but no longer its Avahi objects.
    for (const auto& resolve : std::as_const(m_resolves)) {
        resolve->release();
    }
    m_resolves.clear();
    if (m_serviceBrowser) {
        avahi_service_browser_free(std::exchange(m_serviceBrowser, nullptr));
    }
    if (m_client) {
        avahi_client_free(std::exchange(m_client, nullptr));
    }
}

void AvahiBrowseConnection::open(const QByteArray& type, const QByteArray& domain) {
    // Checking `m_client` makes a second `open` do nothing.
    if (m_abandoned || m_client) {
        return;
    }
    m_type = type;
    m_domain = domain;
    // Made here rather than in the constructor, because `open` runs on the Bonjour thread after
    // the move there.
    m_poll = std::make_unique<AvahiQtPoll>(); // its notifiers and timers belong to this thread
    int error = 0;
    m_client =
        avahi_client_new(m_poll->api(), AvahiClientFlags(0), &Callbacks::client, this, &error);
    if (!m_client) {
        emit startFailed(QString::fromUtf8(avahi_strerror(error)));
        return;
    }
    // `m_type` and `m_domain` are members so their data stays valid for resolvers made later with
    // them.
    m_serviceBrowser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                 m_type.constData(), m_domain.constData(),
                                                 AvahiLookupFlags(0), &Callbacks::browse, this);
    if (!m_serviceBrowser) {
        emit startFailed(QString::fromUtf8(avahi_strerror(avahi_client_errno(m_client))));
        return;
    }
    emit browsing();
}

void AvahiBrowseConnection::resolve(const QString& name) {
    // Before a successful `open` a resolve is dropped and nothing is emitted.
    if (!m_serviceBrowser) {
        return;
    }
    // A second resolve of the same name replaces the first. The first one's queued report then
    // finds another entry in the hash and is dropped.
    cancelResolve(name);
    auto resolve = std::make_shared<Resolve>();
    resolve->owner = this;
    resolve->result.name = name;
    resolve->serviceResolver = avahi_service_resolver_new(
        m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.toUtf8().constData(),
        m_type.constData(), m_domain.constData(), AVAHI_PROTO_UNSPEC, AVAHI_LOOKUP_NO_ADDRESS,
        &Callbacks::service, resolve.get());
    // Inserted before the failure check because `answerLater` only queues a report for the resolve
    // the hash holds.
    m_resolves.insert(name, resolve);
    if (!resolve->serviceResolver) {
        resolve->failed = true;
        // Even a resolver that could not be made is reported through the queue, so `resolveFailed`
        // is never emitted inside `resolve`.
        answerLater(resolve.get());
    }
}

void AvahiBrowseConnection::cancelResolve(const QString& name) {
    if (const auto resolve = m_resolves.take(name)) {
        resolve->release();
    }
}

void AvahiBrowseConnection::answerLater(Resolve* resolve) {
    resolve->answered = true;
    const QString name = resolve->result.name;
    const std::shared_ptr<Resolve> held = m_resolves.value(name);
    if (held.get() != resolve) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, held] {
            const QString name = held->result.name;
            if (m_resolves.value(name) != held) {
                return; // cancelled meanwhile
            }
            m_resolves.remove(name);
            held->release();
            if (held->failed) {
                emit resolveFailed(name);
            } else {
                emit serviceResolved(held->result);
            }
        },
        Qt::QueuedConnection);
}
