#include "catalogue/QuestionnaireStore.h"

#include "platform/Clock.h"
#include "platform/NetworkReplies.h"
#include "platform/PrivateFiles.h"
#include "protocol/JsonReading.h"
#include "protocol/JsonWriting.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

// One manager for every download, owned by the application object.
QNetworkAccessManager& network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}

const QString unsupportedAddressText =
    QStringLiteral("Only http and https addresses can be downloaded.");

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

std::optional<QUrl> QuestionnaireStore::downloadUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QString QuestionnaireStore::Failure::errorDescription() const {
    switch (kind) {
    case Kind::malformedJSON:
        return QStringLiteral("Questionnaire JSON malformed: ") + detail;
    case Kind::schemaMismatch:
        return QStringLiteral("Questionnaire schema mismatch: ") + detail;
    case Kind::network:
        return QStringLiteral("Network error: ") + detail;
    case Kind::disk:
        return QStringLiteral("Disk error: ") + detail;
    case Kind::unknown:
        return QStringLiteral("Unknown questionnaire error");
    }
    Q_UNREACHABLE();
}

QString QuestionnaireStore::errorDescription(const Error& error) {
    if (const auto* failure = std::get_if<Failure>(&error)) {
        return failure->errorDescription();
    }
    return std::get<FileError>(error).description;
}

QCoro::Task<QuestionnaireStore::FetchResult> QuestionnaireStore::fetch(QUrl url, QString language,
                                                                       QString cacheDirectory) {
    // Documents come from the web only: a file, data or resource address would have the app read
    // something of its own device (or of itself) as a questionnaire. Refused before any request.
    if (const QString scheme = url.scheme();
        scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        co_return Failure::network(unsupportedAddressText);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network().get(request));
    const auto timedOut = std::make_shared<bool>(false);
    // Runs on its own until the deadline; it finds nothing to do once the reply is gone.
    abortReplyAtDeadline(Clock::shared(), QPointer<QNetworkReply>(reply.get()),
                         QuestionnaireStore::timeout, timedOut);
    // An endless or huge reply is cut off at the document limit, not held in memory whole.
    const auto tooLarge = std::make_shared<bool>(false);
    limitReplyBody(reply.get(), maxJsonBytes, tooLarge);
    co_await reply.get();

    if (*tooLarge) {
        co_return Failure::network(
            QStringLiteral("The questionnaire is larger than %1 bytes.").arg(maxJsonBytes));
    }
    if (*timedOut) {
        co_return Failure::network(QStringLiteral("The request timed out."));
    }
    if (isTransportFailure(*reply)) {
        co_return Failure::network(reply->errorString());
    }
    const QByteArray body = reply->readAll();
    // Only values go to the reading thread; the result comes back on this one.
    co_return co_await QtConcurrent::run(&readingPool(), &QuestionnaireStore::readDownloaded, body,
                                         language, cacheDirectory);
}

QuestionnaireStore::FetchResult QuestionnaireStore::readDownloaded(const QByteArray& body,
                                                                   const QString& language,
                                                                   const QString& cacheDirectory) {
    auto decoded = decodeJson<QuestionnairePayload>(body);
    if (!decoded) {
        return Failure::malformedJSON(decoded.error());
    }
    QuestionnairePayload payload = std::move(decoded).value();
    if (payload.language != language) {
        return Failure::schemaMismatch(QStringLiteral("payload language '") + payload.language +
                                       QStringLiteral("' does not match expected '") + language +
                                       QStringLiteral("'"));
    }
    if (payload.version != expectedVersion) {
        return Failure::schemaMismatch(QStringLiteral("version %1 is not supported (expected %2)")
                                           .arg(payload.version)
                                           .arg(expectedVersion));
    }
    if (auto breach = limitBreach(payload)) {
        return Failure::schemaMismatch(*breach);
    }
    if (auto error = save(payload, language, cacheDirectory)) {
        return std::move(*error);
    }
    return payload;
}

QuestionnaireStore::Loaded QuestionnaireStore::loadCached(const QString& language,
                                                          const QString& directory) {
    const auto path = cacheFilePath(language, directory);
    if (!path || !QFileInfo::exists(*path)) {
        return {};
    }
    // Only a regular file is read (through a link too): a FIFO would block the start, and a
    // device such as /dev/zero never ends.
    const QFileInfo info(*path);
    if (!info.isFile()) {
        return {std::nullopt,
                Failure::disk(QStringLiteral("the cache file is not a regular file"))};
    }
    if (info.size() > maxJsonBytes) {
        return {std::nullopt,
                Failure::disk(
                    QStringLiteral("the cache file is larger than %1 bytes").arg(maxJsonBytes))};
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, Failure::disk(file.errorString())};
    }
    // At most one byte over the limit, in case the file grew since it was looked at.
    const QByteArray bytes = file.read(maxJsonBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt, Failure::disk(file.errorString())};
    }
    auto decoded = decodeJson<QuestionnairePayload>(bytes);
    if (!decoded) {
        return {std::nullopt, Failure::malformedJSON(decoded.error())};
    }
    // A file kept before the limits were kept to them is not taken either.
    if (auto breach = limitBreach(decoded.value())) {
        return {std::nullopt, Failure::schemaMismatch(*breach)};
    }
    return {std::move(decoded).value(), std::nullopt};
}

std::optional<QString> QuestionnaireStore::limitBreach(const QuestionnairePayload& payload) {
    // Ids are the document's own text: quoted short, so that the reason stays readable.
    constexpr qsizetype quotedIdLength = 40;
    for (const QuestionnairePayloadSlot& slot : payload.slotList) {
        if (slot.questions.size() > maxQuestionsPerQuestionnaire) {
            return QStringLiteral("questionnaire '%1' has %2 questions (at most %3 are allowed)")
                .arg(slot.id.left(quotedIdLength))
                .arg(slot.questions.size())
                .arg(maxQuestionsPerQuestionnaire);
        }
        for (const QuestionnaireQuestion& question : slot.questions) {
            if (question.options && question.options->size() > maxOptionsPerQuestion) {
                return QStringLiteral(
                           "question '%1' of questionnaire '%2' has %3 options (at most %4 are "
                           "allowed)")
                    .arg(question.id.left(quotedIdLength), slot.id.left(quotedIdLength))
                    .arg(question.options->size())
                    .arg(maxOptionsPerQuestion);
            }
        }
    }
    return std::nullopt;
}

QThreadPool& QuestionnaireStore::readingPool() {
    static QThreadPool pool;
    static const bool oneAtATime = [] {
        // Two large documents read side by side would each hold their memory at once.
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(oneAtATime);
    return pool;
}

std::optional<QuestionnaireStore::Error>
QuestionnaireStore::save(const QuestionnairePayload& payload, const QString& language,
                         const QString& directory) {
    const Encoded encoded = encodeJson(payload.toJson(), JsonLayout::prettySorted);
    if (!encoded.bytes) {
        return Failure::disk(encoded.error);
    }
    const auto path = cacheFilePath(language, directory);
    if (!path) {
        return Failure::disk(
            QStringLiteral("questionnaire language '%1' is not supported").arg(language));
    }
    if (!QDir().mkpath(directory)) {
        return FileError{QStringLiteral("The folder \"%1\" could not be created.").arg(directory)};
    }
    // Written beside the target and renamed over it: a reader sees the old file or the new one.
    if (const QString reason = privateFiles::write(*path, *encoded.bytes); !reason.isEmpty()) {
        return FileError{reason};
    }
    return std::nullopt;
}

const QStringList& QuestionnaireStore::supportedLanguages() {
    static const QStringList languages{QStringLiteral("en"), QStringLiteral("nl")};
    return languages;
}

std::optional<QString> QuestionnaireStore::cacheFilePath(const QString& language,
                                                         const QString& directory) {
    if (!supportedLanguages().contains(language)) {
        return std::nullopt;
    }
    return QDir(directory).filePath(QStringLiteral("questionnaire.%1.json").arg(language));
}
