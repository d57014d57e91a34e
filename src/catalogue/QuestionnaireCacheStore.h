#pragma once

#include "catalogue/QuestionnairePayload.h"
#include "catalogue/QuestionnaireStore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// What was last merged for one language.
struct QuestionnaireFetchInfo {
    QString title;
    qint64 version = 0;
    QDateTime fetchedAt;
    bool operator==(const QuestionnaireFetchInfo&) const = default;
};

// Title and introduction text of one slot of a merged document.
struct QuestionnaireSlotMeta {
    QString title;
    std::optional<QString> introText;
    bool operator==(const QuestionnaireSlotMeta&) const = default;
};

// The app's one cache of questionnaire documents, per language: the questions, titles,
// introduction texts and section explainers of every slot of the last document merged for that
// language, what was merged when, and the questionnaire language chosen on the tablet. It lives
// on the main thread for the whole run; screens reach it through `shared()`.
class QuestionnaireCacheStore : public QObject {
    Q_OBJECT
public:
    // language → slot id → …
    using LanguageQuestions = QMap<QString, QMap<QString, QList<QuestionnaireQuestion>>>;
    using LanguageFetchInfo = QMap<QString, QuestionnaireFetchInfo>;
    using LanguageSlotMeta = QMap<QString, QMap<QString, QuestionnaireSlotMeta>>;
    using LanguageExplainers = QMap<QString, QMap<QString, QuestionnaireTextMap>>;

    Q_PROPERTY(LanguageQuestions languages READ languages NOTIFY languagesChanged)
    Q_PROPERTY(LanguageFetchInfo lastFetched READ lastFetched NOTIFY lastFetchedChanged)
    Q_PROPERTY(LanguageSlotMeta slotMeta READ slotMeta NOTIFY slotMetaChanged)
    Q_PROPERTY(
        LanguageExplainers slotExplainerMap READ slotExplainerMap NOTIFY slotExplainerMapChanged)
    Q_PROPERTY(QString activeLanguage READ activeLanguage WRITE setActiveLanguage NOTIFY
                   activeLanguageChanged)
    Q_PROPERTY(QString effectiveLanguage READ effectiveLanguage NOTIFY activeLanguageChanged)

public:
    // Empty maps and the default language; the saved language is not read here.
    explicit QuestionnaireCacheStore(QObject* parent = nullptr);

    // The app's one instance, created on first use.
    static QuestionnaireCacheStore& shared();

    // "en", "nl".
    static const QStringList& supportedLanguages();
    // "nl" (the catalogue has it).
    static QString defaultLanguage();
    static inline const QString activeLanguageKey =
        QStringLiteral("questionnaireCacheStore.activeLanguage");

    const LanguageQuestions& languages() const { return m_languages; }
    const LanguageFetchInfo& lastFetched() const { return m_lastFetched; }
    const LanguageSlotMeta& slotMeta() const { return m_slotMeta; }
    const LanguageExplainers& slotExplainerMap() const { return m_slotExplainerMap; }

    QString activeLanguage() const { return m_activeLanguage; }
    // Any text is accepted; a change is announced and saved, setting the same value does
    // neither.
    void setActiveLanguage(const QString& language);
    // The active language when the catalogue has it, else "en". Every lookup uses it.
    QString effectiveLanguage() const;
    // The saved language, or the default when none is saved.
    QString savedActiveLanguage() const;

    // Merges the cache files of "en" and "nl" (unreadable ones are skipped silently), then
    // restores the saved language when the catalogue has it.
    void loadCachedPayloads();
    // Downloads, checks and saves the document of `language`, then merges it. On failure the
    // error is returned and the cache is left as it was.
    QCoro::Task<std::optional<QuestionnaireStore::Error>> refresh(QUrl url, QString language);
    // Why the last download of `language` failed (its description, bounded as outside text), or
    // empty when it went through or none was tried. A failure is logged too: at start-up nothing
    // else tells of it.
    QString lastRefusal(const QString& language) const { return m_lastRefusals.value(language); }
    // Replaces everything cached for the document's language with the document's slots.
    void merge(const QuestionnairePayload& payload);

    // The cached questions of the slot in the effective language (an empty list included), or
    // `fallback` when nothing is cached for it.
    QList<QuestionnaireQuestion> questions(const QString& slotId,
                                           const QList<QuestionnaireQuestion>& fallback) const;
    std::optional<QString> explainer(const QString& section, const QString& slotId) const;
    // The slot's cached introduction (also when empty); for "q0" without one, the built-in
    // welcome text of the effective language.
    std::optional<QString> introText(const QString& slotId) const;

    // Application Support (or the temporary folder when there is none) followed by
    // "zub.korvix.vantaline/questionnaires"; not created here.
    static QString cacheDirectory();
    static QString cacheDirectory(const QString& applicationSupport, const QString& temporary);

signals:
    void languagesChanged();
    void lastFetchedChanged();
    void slotMetaChanged();
    void slotExplainerMapChanged();
    void activeLanguageChanged();
    void lastRefusalChanged();

private:
    void setLastRefusal(const QString& language, const QString& reason);

    LanguageQuestions m_languages;
    LanguageFetchInfo m_lastFetched;
    LanguageSlotMeta m_slotMeta;
    LanguageExplainers m_slotExplainerMap;
    QString m_activeLanguage;
    QMap<QString, QString> m_lastRefusals;
};
