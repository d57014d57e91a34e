#pragma once

#include "catalogue/QuestionnairePayload.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <chrono>
#include <optional>
#include <variant>

// Moves questionnaire documents between the network, the cache files and the caller: downloads
// one language's document, checks it, keeps it as that language's cache file and reads cache
// files back. It holds no state; the questionnaire cache store is its only caller and hands it
// the cache directory.
class QuestionnaireStore {
public:
    // Why a document could not be had. `detail` is the carried text (the reason of a schema
    // mismatch); `errorDescription` is what a researcher is shown.
    struct Failure {
        enum class Kind { malformedJSON, schemaMismatch, network, disk, unknown };
        Kind kind = Kind::unknown;
        QString detail;

        static Failure malformedJSON(const QString& text) { return {Kind::malformedJSON, text}; }
        static Failure schemaMismatch(const QString& reason) {
            return {Kind::schemaMismatch, reason};
        }
        static Failure network(const QString& text) { return {Kind::network, text}; }
        static Failure disk(const QString& text) { return {Kind::disk, text}; }

        QString errorDescription() const;
        bool operator==(const Failure&) const = default;
    };

    // The file system's own error when the cache folder or file cannot be written.
    struct FileError {
        QString description;
        bool operator==(const FileError&) const = default;
    };

    using Error = std::variant<Failure, FileError>;
    static QString errorDescription(const Error& error);

    static constexpr qint64 expectedVersion = 6;

    // The languages a document can be cached in: "en", "nl".
    static const QStringList& supportedLanguages();

    // The most questions one questionnaire may ask and the most options one question may offer.
    // Far beyond any real study's, yet a document beyond them would freeze the runner's pages:
    // it is refused whole, with the first limit it breaks as the reason.
    static constexpr qsizetype maxQuestionsPerQuestionnaire = 1000;
    static constexpr qsizetype maxOptionsPerQuestion = 500;
    // Why `payload` is beyond those limits, or nothing when it is within them.
    static std::optional<QString> limitBreach(const QuestionnairePayload& payload);

    // The thread a downloaded document is read, checked and saved on, one document at a time:
    // a large one takes seconds to read, which the event loop must not wait for.
    static QThreadPool& readingPool();

    // The address a questionnaire may be downloaded from, for a typed or stored text: trimmed,
    // a well-formed http or https URL with a host; nothing for any other text. The network layer
    // would also read local files and the app's own resources, which are no questionnaire source.
    static std::optional<QUrl> downloadUrl(const QString& text);
    static constexpr std::chrono::seconds timeout{15};

    // Downloads the document at `url` (never from an HTTP cache, within `timeout`), requires
    // its language to be `language`, its version `expectedVersion` and its size within the
    // limits above, saves it as the cache file of `language` in `cacheDirectory` and returns
    // it. An HTTP error status is not a failure of its own: whatever body comes back is read as
    // a document. The body is read on `readingPool()`, not on the caller's thread.
    using FetchResult = std::variant<QuestionnairePayload, Error>;
    static QCoro::Task<FetchResult> fetch(QUrl url, QString language, QString cacheDirectory);

    // The cached document of `language` in `directory`: none, without a failure, when there is
    // no cache file; a `disk` failure when it cannot be read, `malformedJSON` when it is not a
    // document, a `schemaMismatch` when it is beyond the limits. Neither its language nor its
    // version is checked.
    struct Loaded {
        std::optional<QuestionnairePayload> payload;
        std::optional<Failure> failure;
    };
    static Loaded loadCached(const QString& language, const QString& directory);

    // Writes `payload` atomically as the cache file of `language` in `directory` (created when
    // missing), replacing an earlier one. None on success.
    static std::optional<Error> save(const QuestionnairePayload& payload, const QString& language,
                                     const QString& directory);

    // "questionnaire.<language>.json" in `directory`; none for a language the catalogue does not
    // know, so that no other text ever becomes part of a file name.
    static std::optional<QString> cacheFilePath(const QString& language, const QString& directory);

private:
    // What `fetch` does with the body once it is in: read, check, save.
    static FetchResult readDownloaded(const QByteArray& body, const QString& language,
                                      const QString& cacheDirectory);
};
