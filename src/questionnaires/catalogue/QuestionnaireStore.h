#pragma once

#include "questionnaires/catalogue/QuestionnairePayload.h"

#include <QCoroTask>
#include <QString>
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

    // The address a questionnaire may be downloaded from, for a typed or stored text: trimmed,
    // a well-formed http or https URL with a host; nothing for any other text. The network layer
    // would also read local files and the app's own resources, which are no questionnaire source.
    static std::optional<QUrl> downloadUrl(const QString& text);
    static constexpr std::chrono::seconds timeout{15};

    // Downloads the document at `url` (never from an HTTP cache, within `timeout`), requires
    // its language to be `language` and its version `expectedVersion`, saves it as the cache
    // file of `language` in `cacheDirectory` and returns it. An HTTP error status is not a
    // failure of its own: whatever body comes back is read as a document.
    using FetchResult = std::variant<QuestionnairePayload, Error>;
    static QCoro::Task<FetchResult> fetch(QUrl url, QString language, QString cacheDirectory);

    // The cached document of `language` in `directory`: none, without a failure, when there is
    // no cache file; a `disk` failure when it cannot be read, `malformedJSON` when it is not a
    // document. Neither its language nor its version is checked.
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
};
