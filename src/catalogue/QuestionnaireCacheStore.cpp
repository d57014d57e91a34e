/*
 * Fills per-language maps from cache files at start-up (`loadCachedPayloads`) and from downloads
 * (`refresh`). Both go through `merge`, which replaces everything held for one language and
 * announces every map. Lookups read only the effective language, which is "en" when the active one
 * is unsupported. The constructor does not read the saved language; `loadCachedPayloads` restores
 * it, and each change is saved again through AppSettings.
 */
#include "catalogue/QuestionnaireCacheStore.h"

#include "catalogue/QuestionnaireLogging.h"
#include "platform/AppPaths.h"
#include "platform/AppSettings.h"
#include "platform/Clock.h"

#include <QDir>
#include <QPointer>

QuestionnaireCacheStore::QuestionnaireCacheStore(QObject* parent)
    : QObject(parent), m_activeLanguage(defaultLanguage()) {}

QuestionnaireCacheStore& QuestionnaireCacheStore::shared() {
    static QuestionnaireCacheStore store;
    return store;
}

const QStringList& QuestionnaireCacheStore::supportedLanguages() {
    return QuestionnaireStore::supportedLanguages();
}

QString QuestionnaireCacheStore::defaultLanguage() {
    return QStringLiteral("nl");
}

void QuestionnaireCacheStore::setActiveLanguage(const QString& language) {
    // Setting the same value returns before the signal and before the settings write.
    if (language == m_activeLanguage) {
        return;
    }
    m_activeLanguage = language;
    emit activeLanguageChanged();
    // The text is saved even when it names an unsupported language. Lookups still use "en" until
    // it changes.
    AppSettings::setValue(activeLanguageKey, language);
}

QString QuestionnaireCacheStore::effectiveLanguage() const {
    // An active "de" leaves `activeLanguage` at "de" while every lookup reads "en".
    return supportedLanguages().contains(m_activeLanguage) ? m_activeLanguage
                                                           : QStringLiteral("en");
}

QString QuestionnaireCacheStore::savedActiveLanguage() const {
    const QVariant saved = AppSettings::value(activeLanguageKey);
    // An invalid value means nothing was ever saved. A saved empty string is returned as it is.
    return saved.isValid() ? saved.toString() : defaultLanguage();
}

void QuestionnaireCacheStore::loadCachedPayloads() {
    for (const QString& language : supportedLanguages()) {
        // A cache file that cannot be read is no reason to stop the app; the next download
        // replaces it.
        const auto loaded = QuestionnaireStore::loadCached(language, cacheDirectory());
        if (loaded.payload) {
            merge(*loaded.payload);
        }
    }
    // The saved language is restored after the merges. An unsupported saved value is ignored and
    // the constructor's "nl" stays.
    const QString saved = savedActiveLanguage();
    if (supportedLanguages().contains(saved)) {
        setActiveLanguage(saved);
    }
}

QCoro::Task<std::optional<QuestionnaireStore::Error>>
QuestionnaireCacheStore::refresh(QUrl url, QString language) {
    // The coroutine suspends at `co_await`, and the store may be destroyed meanwhile. The QPointer
    // turns null then, so members are reached only through `self`. `url` and `language` are taken
    // by value so they live in the coroutine frame.
    const QPointer<QuestionnaireCacheStore> self(this);
    auto result = co_await QuestionnaireStore::fetch(std::move(url), language, cacheDirectory());
    if (auto* error = std::get_if<QuestionnaireStore::Error>(&result)) {
        const QString reason = Log::bounded(QuestionnaireStore::errorDescription(*error));
        qCWarning(lcQuestionnaires).noquote()
            << QStringLiteral("Questionnaire document (%1) refused: %2").arg(language, reason);
        if (self) {
            self->setLastRefusal(language, reason);
        }
        // The error is returned even when the store is gone; only the stored refusal is skipped.
        co_return std::move(*error);
    }
    if (self) {
        // A success clears that language's refusal before the new document is merged.
        self->setLastRefusal(language, {});
        self->merge(std::get<QuestionnairePayload>(result));
    }
    co_return std::nullopt;
}

void QuestionnaireCacheStore::setLastRefusal(const QString& language, const QString& reason) {
    // `value` gives an empty string for a missing language. Clearing a refusal that was never set
    // therefore emits nothing.
    if (m_lastRefusals.value(language) == reason) {
        return;
    }
    if (reason.isEmpty()) {
        m_lastRefusals.remove(language);
    } else {
        m_lastRefusals.insert(language, reason);
    }
    emit lastRefusalChanged();
}

void QuestionnaireCacheStore::merge(const QuestionnairePayload& payload) {
    // The maps are rebuilt from scratch, so slots missing from the new document disappear. For a
    // repeated slot id, `insert` keeps the later slot.
    QMap<QString, QList<QuestionnaireQuestion>> questions;
    QMap<QString, QuestionnaireSlotMeta> meta;
    QMap<QString, QuestionnaireTextMap> explainers;
    for (const auto& slot : payload.slotList) {
        questions.insert(slot.id, slot.questions);
        meta.insert(slot.id, {slot.title, slot.introText});
        // A slot without explainers gets no entry, and `explainer` then answers none for it.
        if (slot.explainerMap) {
            explainers.insert(slot.id, *slot.explainerMap);
        }
    }
    m_languages.insert(payload.language, questions);
    m_slotMeta.insert(payload.language, meta);
    m_slotExplainerMap.insert(payload.language, explainers);
    // A payload without its own time is stamped with the clock's current time in UTC.
    const QDateTime fetchedAt = payload.fetchedAt.value_or(
        QDateTime::fromMSecsSinceEpoch(Clock::shared()->nowMs(), Qt::UTC));
    m_lastFetched.insert(payload.language, {payload.title, payload.version, fetchedAt});
    // All four signals fire on every merge, even when only part of the data differs.
    emit languagesChanged();
    emit lastFetchedChanged();
    emit slotMetaChanged();
    emit slotExplainerMapChanged();
}

QList<QuestionnaireQuestion>
QuestionnaireCacheStore::questions(const QString& slotId,
                                   const QList<QuestionnaireQuestion>& fallback) const {
    // The lookup has two levels: language, then slot. A miss at either level gives `fallback`.
    const auto language = m_languages.constFind(effectiveLanguage());
    if (language == m_languages.cend()) {
        return fallback;
    }
    const auto slot = language->constFind(slotId);
    // A slot cached with an empty list returns that empty list, not the fallback.
    return slot == language->cend() ? fallback : *slot;
}

std::optional<QString> QuestionnaireCacheStore::explainer(const QString& section,
                                                          const QString& slotId) const {
    const auto language = m_slotExplainerMap.constFind(effectiveLanguage());
    if (language == m_slotExplainerMap.cend()) {
        return std::nullopt;
    }
    const auto slot = language->constFind(slotId);
    if (slot == language->cend()) {
        return std::nullopt;
    }
    // The last level is the section inside the slot's text map; a missing section gives none.
    const auto text = slot->constFind(section);
    if (text == slot->cend()) {
        return std::nullopt;
    }
    return *text;
}

std::optional<QString> QuestionnaireCacheStore::introText(const QString& slotId) const {
    const QString language = effectiveLanguage();
    const auto meta = m_slotMeta.constFind(language);
    if (meta != m_slotMeta.cend()) {
        const auto slot = meta->constFind(slotId);
        // A cached introduction is returned even when it is empty. Only a missing one falls
        // through to the built-in text.
        if (slot != meta->cend() && slot->introText) {
            return slot->introText;
        }
    }
    if (slotId != QLatin1String("q0")) {
        return std::nullopt;
    }
    // Only the effective language can reach this point, so "en" takes the English text below.
    if (language == QLatin1String("nl")) {
        return QStringLiteral("Verwelkom de deelnemer, leg het apparaat en de identiteit vast en "
                              "bevestig de toestemming v\u00f3\u00f3r de studieprocedures.");
    }
    return QStringLiteral("Welcome the participant, capture the device and identity, and confirm "
                          "consent before any study procedure.");
}

QString QuestionnaireCacheStore::cacheDirectory() {
    return cacheDirectory(AppPaths::applicationSupport(), AppPaths::temporary());
}

QString QuestionnaireCacheStore::cacheDirectory(const QString& applicationSupport,
                                                const QString& temporary) {
    // An empty Application Support path switches to the temporary folder. The directory is only
    // named here, never created.
    const QString base = applicationSupport.isEmpty() ? temporary : applicationSupport;
    return QDir(base).filePath(QStringLiteral("zub.korvix.vantaline/questionnaires"));
}
