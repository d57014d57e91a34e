#pragma once

#include <QCoroTask>
#include <QPointer>
#include <chrono>
#include <memory>

class Clock;
class QNetworkReply;

// Aborts the reply when it is still running at the deadline, on `clock`, and then sets
// `*timedOut` when given. The reply may be gone by then: nothing happens.
QCoro::Task<> abortReplyAtDeadline(Clock* clock, QPointer<QNetworkReply> reply,
                                   std::chrono::milliseconds timeout,
                                   std::shared_ptr<bool> timedOut = nullptr);

// Aborts the reply once no byte has moved for `timeout` on `clock`, and then sets `*timedOut`
// when given: the deadline starts again whenever part of the reply arrives or part of the request
// goes out, so a large reply on a slow link still comes in whole. The reply may be gone by then:
// nothing happens.
QCoro::Task<> abortReplyWhenIdle(Clock* clock, QPointer<QNetworkReply> reply,
                                 std::chrono::milliseconds timeout,
                                 std::shared_ptr<bool> timedOut = nullptr);

// Aborts the reply as soon as its body is announced (Content-Length) or has grown larger than
// `maximumBytes`, and then sets `*tooLarge`: what the reply holds stays near that size, for Qt
// reads no more from the network than a little over it.
void limitReplyBody(QNetworkReply* reply, qint64 maximumBytes, std::shared_ptr<bool> tooLarge);

// Whether a finished reply failed to reach the server or to carry its answer, as opposed to an
// HTTP status the server chose. Qt numbers connection and proxy failures below 200 and the
// replies it did get above; a 407 is a reply too, though Qt files it among the proxy failures.
// An error without any HTTP status is a transport failure.
bool isTransportFailure(const QNetworkReply& reply);
