#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// Reads documents, remembering the last one: bytes that repeat the last bytes read, byte for
// byte, give back what they read as then (the same record, or the same error) without being
// read again. Two status refreshes that go out together (the one after an acknowledgement and a
// request's own) usually bring the very same document; the second then costs a comparison, not
// a read. Safe to call from the reader's threads.
template <typename Result>
class RepeatedReading {
public:
    explicit RepeatedReading(std::function<Result(QByteArrayView)> read)
        : m_read(std::move(read)) {}

    Result operator()(const QByteArray& bytes) {
        const std::lock_guard lock(m_mutex);
        if (m_last && m_last->first == bytes) {
            return m_last->second;
        }
        Result result = m_read(bytes);
        m_last.emplace(bytes, result);
        return result;
    }

private:
    const std::function<Result(QByteArrayView)> m_read;
    std::mutex m_mutex;
    std::optional<std::pair<QByteArray, Result>> m_last;
};
