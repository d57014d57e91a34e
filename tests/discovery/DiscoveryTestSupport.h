#pragma once

#include "discovery/KorvixDiscoveryCandidate.h"

#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(KorvixDiscoveryCandidate)

inline KorvixDiscoveryCandidate candidate(const QString& host, quint16 port,
                                          KorvixDiscoverySource source,
                                          const QString& displayName = {},
                                          const QString& sessionId = {},
                                          const QString& apiVersion = {}) {
    return KorvixDiscoveryCandidate{displayName, host, port, sessionId, apiVersion, source};
}

// Readable candidates in failure messages.
inline char* toString(const KorvixDiscoveryCandidate& c) {
    return QTest::toString(QStringLiteral("%1 [%2] name=%3 session=%4 api=%5")
                               .arg(c.id(), korvixDiscoverySource::rawValue(c.source),
                                    c.displayName, c.sessionId, c.apiVersion));
}

// Candidates in a fixed order, for comparing results that come in no particular order.
inline QList<KorvixDiscoveryCandidate> sortedById(QList<KorvixDiscoveryCandidate> list) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return std::pair(a.id(), a.source) < std::pair(b.id(), b.source);
    });
    return list;
}

// A coroutine started by a test, whose result the test looks at once it is there.
template <typename T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : m_result(std::make_shared<std::optional<T>>()) {
        fill(std::move(task), m_result);
    }
    bool done() const { return m_result->has_value(); }
    const T& value() const { return **m_result; }

private:
    static QCoro::Task<> fill(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
        *out = co_await task;
    }
    std::shared_ptr<std::optional<T>> m_result;
};
