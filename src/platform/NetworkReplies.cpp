/*
 * Cuts a QNetworkReply short: at a fixed deadline, after a stretch without traffic, or when its
 * body grows too large; a last helper classifies why a finished reply failed. The coroutines hold
 * the reply through a QPointer and check it after each sleep, because it may be deleted while they
 * wait. The flags they set are shared pointers that the caller reads once the reply has finished.
 */
#include "platform/NetworkReplies.h"

#include "platform/Clock.h"

#include <QNetworkReply>

QCoro::Task<> abortReplyAtDeadline(Clock* clock, QPointer<QNetworkReply> reply,
                                   std::chrono::milliseconds timeout,
                                   std::shared_ptr<bool> timedOut) {
    // Sleeps the whole timeout even if the reply ends sooner; the checks below then make this a
    // no-op.
    co_await clock->sleep(timeout);
    if (reply && reply->isRunning()) {
        if (timedOut) {
            *timedOut = true;
        }
        reply->abort();
    }
}

QCoro::Task<> abortReplyWhenIdle(Clock* clock, QPointer<QNetworkReply> reply,
                                 std::chrono::milliseconds timeout,
                                 std::shared_ptr<bool> timedOut) {
    if (!reply) {
        co_return;
    }
    // Shared so that the lambdas connected to the reply and this coroutine see the same timestamp.
    // Using the reply as the connection context drops them when the reply is deleted.
    auto lastActivityMs = std::make_shared<qint64>(clock->monotonicMs());
    const auto noteActivity = [clock, lastActivityMs] {
        *lastActivityMs = clock->monotonicMs();
    };
    // Qt spaces its progress reports out; arriving data is announced every time.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, noteActivity);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, noteActivity);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, noteActivity);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, noteActivity);
    // With a timeout of 10000 ms and activity 4000 ms ago, the loop sleeps 6000 ms. If data
    // arrived during that sleep, the check below finds the link not yet idle and the loop sleeps
    // again for the remainder.
    for (;;) {
        const qint64 idleMs = clock->monotonicMs() - *lastActivityMs;
        if (idleMs < timeout.count()) {
            co_await clock->sleep(std::chrono::milliseconds(timeout.count() - idleMs));
        }
        if (!reply || !reply->isRunning()) {
            co_return;
        }
        // Measured again after the sleep, because the activity signals may have moved the
        // timestamp meanwhile.
        if (clock->monotonicMs() - *lastActivityMs >= timeout.count()) {
            if (timedOut) {
                *timedOut = true;
            }
            reply->abort();
            co_return;
        }
    }
}

void limitReplyBody(QNetworkReply* reply, qint64 maximumBytes, std::shared_ptr<bool> tooLarge) {
    // Qt stops reading from the network once this much waits unread: what the reply holds never
    // grows far past the limit, yet always past it, so that the checks below see it.
    constexpr qint64 readBufferSlack = 1 << 20;
    // A limit of 5 MiB gives a read buffer of 6 MiB, so the reply can exceed the limit and trip
    // the checks, yet stops reading soon after.
    reply->setReadBufferSize(maximumBytes + readBufferSlack);
    const auto cutOff = [reply, tooLarge] {
        // Only the first trigger sets the flag and aborts; later progress or readyRead calls
        // during or after the abort do nothing.
        if (!*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [maximumBytes, cutOff](qint64 received, qint64 total) {
                         // total is -1 when the size is unknown, so only an announced
                         // Content-Length above the limit cuts the reply before the data arrives.
                         if (received > maximumBytes || total > maximumBytes) {
                             cutOff();
                         }
                     });
    // Qt spaces its progress reports out; the data that arrives is announced every time.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maximumBytes, cutOff] {
        if (reply->bytesAvailable() > maximumBytes) {
            cutOff();
        }
    });
}

bool isTransportFailure(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError) {
        return false;
    }
    // Without a status attribute no HTTP response came back, whatever the error code says.
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        return true;
    }
    // ConnectionRefusedError or a timeout count as transport failures; ContentNotFoundError (an
    // HTTP 404) does not, nor does the proxy's 407 despite its code.
    return error < QNetworkReply::ContentAccessDenied &&
           error != QNetworkReply::ProxyAuthenticationRequiredError;
}
