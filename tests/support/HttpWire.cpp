/*
 * Parses HTTP/1.x request heads and writes response status and header lines for the test servers.
 * `parseRequestHead` yields headers that `headerValue` and `hasHeader` search without case, and
 * `responseHead` names each status through `reasonPhrase`.
 */
#include "HttpWire.h"

#include <algorithm>

namespace httpwire {

// The head is split on LF alone and a CR is cut from each header line, while the request line is
// trimmed. Splitting on one space means a doubled space gives more than three parts and rejects
// the head. The version is checked but not kept.
std::optional<RequestHead> parseRequestHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    RequestHead request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    const qsizetype query = request.target.indexOf('?');
    // For example, the target "/v1/status?x=1" gives the path "/v1/status"; a target without '?'
    // is its own path.
    request.path = QString::fromLatin1(query < 0 ? request.target : request.target.left(query));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one that starts with it, rejects the whole head rather than
        // being skipped. An empty line is rejected the same way.
        if (colon <= 0) {
            return std::nullopt;
        }
        // Only the value is trimmed; the name keeps any spaces written before the colon.
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return request;
}

QByteArray headerValue(const Headers& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool hasHeader(const Headers& headers, QByteArrayView name) {
    return std::any_of(headers.begin(), headers.end(), [name](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // An unlisted status still gets a phrase, so the status line keeps its three parts.
        return "Status";
    }
}

QByteArray responseHead(int status, const Headers& headers) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    return head;
}

} // namespace httpwire
