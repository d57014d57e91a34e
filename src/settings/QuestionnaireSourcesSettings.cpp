/*
 * Backs the questionnaire part of the settings card for QML. Download addresses live in
 * `AppSettings` under the two keys and fall back to the built-in defaults. Language, cache text,
 * colours and refusal text are read through the attached cache store, whose change signals are
 * forwarded. `fetchQuestionnaires` is a coroutine that downloads each non-empty address into that
 * cache in turn and reports through the status and fetch-error properties.
 */
#include "settings/QuestionnaireSourcesSettings.h"

#include "catalogue/QuestionnaireCacheStore.h"
#include "catalogue/QuestionnaireStore.h"
#include "platform/AppSettings.h"

#include <QLocale>
#include <QStringList>

// Returned by the getters whenever nothing is stored under the matching key.
const QString QuestionnaireSourcesSettings::defaultENURL = QStringLiteral(
    "https://study.vennoria.org/korvix-essentials/questionnaires/questionnaires.en.json");
const QString QuestionnaireSourcesSettings::defaultNLURL = QStringLiteral(
    "https://study.vennoria.org/korvix-essentials/questionnaires/questionnaires.nl.json");

QuestionnaireSourcesSettings::QuestionnaireSourcesSettings(QObject* parent) : QObject(parent) {}

QuestionnaireCacheStore* QuestionnaireSourcesSettings::questionnaireCache() const {
    return m_cache;
}

// Drops every connection from the old cache to this object before connecting the new one, so a
// replaced cache no longer drives these properties. All three signals fire even when the new cache
// is null, because every derived property changes with it.
void QuestionnaireSourcesSettings::setQuestionnaireCache(QuestionnaireCacheStore* cache) {
    if (m_cache == cache) {
        return;
    }
    if (m_cache) {
        disconnect(m_cache, nullptr, this, nullptr);
    }
    m_cache = cache;
    if (m_cache) {
        connect(m_cache, &QuestionnaireCacheStore::activeLanguageChanged, this,
                &QuestionnaireSourcesSettings::activeLanguageChanged);
        connect(m_cache, &QuestionnaireCacheStore::lastFetchedChanged, this,
                &QuestionnaireSourcesSettings::cacheChanged);
        connect(m_cache, &QuestionnaireCacheStore::lastRefusalChanged, this,
                &QuestionnaireSourcesSettings::cacheChanged);
    }
    emit questionnaireCacheChanged();
    emit activeLanguageChanged();
    emit cacheChanged();
}

QString QuestionnaireSourcesSettings::activeLanguage() const {
    // Without a cache the language reads as empty and the setter below does nothing; the change
    // signal comes only from the cache, forwarded in `setQuestionnaireCache`.
    return m_cache ? m_cache->activeLanguage() : QString();
}

void QuestionnaireSourcesSettings::setActiveLanguage(const QString& language) {
    if (m_cache) {
        m_cache->setActiveLanguage(language);
    }
}

QString QuestionnaireSourcesSettings::questionnaireENURL() const {
    return AppSettings::value(enURLKey, defaultENURL).toString();
}

void QuestionnaireSourcesSettings::setQuestionnaireENURL(const QString& url) {
    // Compares with the effective value, so writing the default while nothing is stored stores
    // nothing and emits nothing.
    if (url == questionnaireENURL()) {
        return;
    }
    AppSettings::setValue(enURLKey, url);
    emit questionnaireURLsChanged();
}

QString QuestionnaireSourcesSettings::questionnaireNLURL() const {
    return AppSettings::value(nlURLKey, defaultNLURL).toString();
}

void QuestionnaireSourcesSettings::setQuestionnaireNLURL(const QString& url) {
    if (url == questionnaireNLURL()) {
        return;
    }
    AppSettings::setValue(nlURLKey, url);
    emit questionnaireURLsChanged();
}

void QuestionnaireSourcesSettings::setQuestionnaireFetchError(const QString& error) {
    // Public so the alert can clear it by writing an empty string; unchanged text emits nothing.
    if (m_fetchError == error) {
        return;
    }
    m_fetchError = error;
    emit questionnaireFetchErrorChanged();
}

QString QuestionnaireSourcesSettings::supportedVersionText() const {
    return QStringLiteral("v") + QString::number(QuestionnaireStore::expectedVersion);
}

QString QuestionnaireSourcesSettings::cachedText(const QString& language) const {
    // The language is looked up by key, for example "en"; a cache without that key reads as not
    // yet fetched.
    if (!m_cache || !m_cache->lastFetched().contains(language)) {
        return QStringLiteral("not yet fetched");
    }
    const QuestionnaireFetchInfo info = m_cache->lastFetched().value(language);
    const QLocale locale;
    // The time is stored and then shown in local time, as the locale's day-month-year date and
    // short time.
    const QDateTime local = info.fetchedAt.toLocalTime();
    return QStringLiteral("v%1 · %2 · %3, %4")
        .arg(QString::number(info.version), info.title,
             locale.toString(local.date(), QStringLiteral("d MMM yyyy")),
             locale.toString(local.time(), QLocale::ShortFormat));
}

QString QuestionnaireSourcesSettings::refusalText(const QString& language) const {
    const QString reason = m_cache ? m_cache->lastRefusal(language) : QString();
    return reason.isEmpty() ? QString() : QStringLiteral("Last download failed: ") + reason;
}

QString QuestionnaireSourcesSettings::cachedColour(const QString& language) const {
    if (!m_cache || !m_cache->lastFetched().contains(language)) {
        return QStringLiteral("orange");
    }
    // Only an exact match with the supported version counts as current; older and newer versions
    // are both red.
    return m_cache->lastFetched().value(language).version == QuestionnaireStore::expectedVersion
               ? QStringLiteral("secondary")
               : QStringLiteral("red");
}

QCoro::Task<> QuestionnaireSourcesSettings::fetchQuestionnaires() {
    // A second call while one runs returns at once, so the button cannot start overlapping
    // downloads.
    if (m_isFetching) {
        co_return;
    }
    // Clears only the status line; an earlier fetch error stays until the alert clears it.
    setStatus(QString());
    setFetching(true);
    // Guards against this object being destroyed during a `co_await`.
    const QPointer<QuestionnaireSourcesSettings> self(this);
    // Addresses are read once here, so edits made during the fetch apply only to the next one.
    const QList<std::pair<QString, QString>> sources = {
        {QStringLiteral("en"), questionnaireENURL()},
        {QStringLiteral("nl"), questionnaireNLURL()},
    };
    QStringList updated;
    QStringList errors;
    for (const auto& [language, text] : sources) {
        const QString code = language.toUpper();
        // A blank address is skipped without an error; when both are blank the prompt after the
        // loop is shown.
        if (text.trimmed().isEmpty()) {
            continue;
        }
        const std::optional<QUrl> url = QuestionnaireStore::downloadUrl(text);
        // `m_cache` is checked again on every pass because it can change or vanish during the
        // previous await; a missing cache reports the same message as a bad address.
        if (!url || !m_cache) {
            errors << code + QStringLiteral(": enter a valid URL.");
            continue;
        }
        // Held as a `QPointer` so the call goes to the cache as it was when the download started.
        const QPointer<QuestionnaireCacheStore> cache = m_cache;
        const std::optional<QuestionnaireStore::Error> error =
            co_await cache->refresh(*url, language);
        // Nothing of this object may be touched once it is gone, which is why fetching is not
        // reset in this case.
        if (!self) {
            co_return; // the card closed; the download itself went to the cache
        }
        if (error) {
            errors << code + QStringLiteral(": ") + QuestionnaireStore::errorDescription(*error);
        } else {
            updated << code;
        }
    }
    // Example: both succeed gives "Updated EN, NL."; errors are joined by a blank line into one
    // alert text.
    if (!updated.isEmpty()) {
        setStatus(QStringLiteral("Updated ") + updated.join(QStringLiteral(", ")) +
                  QLatin1Char('.'));
    }
    if (!errors.isEmpty()) {
        setQuestionnaireFetchError(errors.join(QStringLiteral("\n\n")));
    } else if (updated.isEmpty()) {
        setQuestionnaireFetchError(
            QStringLiteral("Enter at least one questionnaire URL before fetching."));
    }
    // Reached on every path that still has this object, so the button is enabled again.
    setFetching(false);
}

void QuestionnaireSourcesSettings::setFetching(bool fetching) {
    if (m_isFetching == fetching) {
        return;
    }
    m_isFetching = fetching;
    emit isFetchingQuestionnairesChanged();
}

void QuestionnaireSourcesSettings::setStatus(const QString& status) {
    if (m_status == status) {
        return;
    }
    m_status = status;
    emit questionnaireStatusChanged();
}
