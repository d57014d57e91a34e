#include "platform/NetworkReplies.h"

#include "platform/Clock.h"

#include <QNetworkReply>

QCoro::Task<> abortReplyAtDeadline(Clock* clock, QPointer<QNetworkReply> reply,
                                   std::chrono::milliseconds timeout,
                                   std::shared_ptr<bool> timedOut) {
    co_await clock->sleep(timeout);
    if (reply && reply->isRunning()) {
        if (timedOut) {
            *timedOut = true;
        }
        reply->abort();
    }
}

void limitReplyBody(QNetworkReply* reply, qint64 maximumBytes, std::shared_ptr<bool> tooLarge) {
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maximumBytes, tooLarge](qint64 received, qint64 total) {
                         if ((received > maximumBytes || total > maximumBytes) && !*tooLarge) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
}

bool isTransportFailure(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError) {
        return false;
    }
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        return true;
    }
    return error < QNetworkReply::ContentAccessDenied &&
           error != QNetworkReply::ProxyAuthenticationRequiredError;
}
