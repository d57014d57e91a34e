#pragma once

#include "catalogue/QuestionnaireCacheStore.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The "Questionnaires" section of the settings card: the questionnaire language, the download
// address of the English and the Dutch document (stored at every edit), "Fetch questionnaires"
// (English, then Dutch), the test run and what the cache holds per language. Only http and https
// addresses are fetched; any other gets "<LANG>: enter a valid URL.".
class QuestionnaireSourcesSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QuestionnaireCacheStore* questionnaireCache READ questionnaireCache WRITE
                   setQuestionnaireCache NOTIFY questionnaireCacheChanged)
    Q_PROPERTY(QString activeLanguage READ activeLanguage WRITE setActiveLanguage NOTIFY
                   activeLanguageChanged)
    Q_PROPERTY(QString questionnaireENURL READ questionnaireENURL WRITE setQuestionnaireENURL NOTIFY
                   questionnaireURLsChanged)
    Q_PROPERTY(QString questionnaireNLURL READ questionnaireNLURL WRITE setQuestionnaireNLURL NOTIFY
                   questionnaireURLsChanged)
    Q_PROPERTY(bool areQuestionnaireURLsExpanded MEMBER m_areURLsExpanded NOTIFY
                   areQuestionnaireURLsExpandedChanged)
    Q_PROPERTY(bool isFetchingQuestionnaires READ isFetchingQuestionnaires NOTIFY
                   isFetchingQuestionnairesChanged)
    Q_PROPERTY(
        QString questionnaireStatus READ questionnaireStatus NOTIFY questionnaireStatusChanged)
    Q_PROPERTY(QString questionnaireFetchError READ questionnaireFetchError WRITE
                   setQuestionnaireFetchError NOTIFY questionnaireFetchErrorChanged)
    Q_PROPERTY(bool isShowingTestQuestionnaire MEMBER m_isShowingTestQuestionnaire NOTIFY
                   isShowingTestQuestionnaireChanged)
    Q_PROPERTY(QString testQuestionnaireSlot READ testQuestionnaireSlot CONSTANT)
    Q_PROPERTY(QString supportedVersionText READ supportedVersionText CONSTANT)
    Q_PROPERTY(QString enCachedText READ enCachedText NOTIFY cacheChanged)
    Q_PROPERTY(QString nlCachedText READ nlCachedText NOTIFY cacheChanged)
    Q_PROPERTY(QString enCachedColour READ enCachedColour NOTIFY cacheChanged)
    Q_PROPERTY(QString nlCachedColour READ nlCachedColour NOTIFY cacheChanged)
    Q_PROPERTY(QString enRefusalText READ enRefusalText NOTIFY cacheChanged)
    Q_PROPERTY(QString nlRefusalText READ nlRefusalText NOTIFY cacheChanged)
public:
    static inline const QString enURLKey = QStringLiteral("questionnaireURL.en");
    static inline const QString nlURLKey = QStringLiteral("questionnaireURL.nl");
    // The built-in addresses, read while nothing is stored.
    static const QString defaultENURL;
    static const QString defaultNLURL;

    explicit QuestionnaireSourcesSettings(QObject* parent = nullptr);

    QuestionnaireCacheStore* questionnaireCache() const;
    void setQuestionnaireCache(QuestionnaireCacheStore* cache);

    QString activeLanguage() const;
    void setActiveLanguage(const QString& language);
    QString questionnaireENURL() const;
    void setQuestionnaireENURL(const QString& url);
    QString questionnaireNLURL() const;
    void setQuestionnaireNLURL(const QString& url);

    bool isFetchingQuestionnaires() const { return m_isFetching; }
    QString questionnaireStatus() const { return m_status; }
    QString questionnaireFetchError() const { return m_fetchError; }
    // The alert clears it when dismissed.
    void setQuestionnaireFetchError(const QString& error);
    QString testQuestionnaireSlot() const { return QStringLiteral("q1"); }
    QString supportedVersionText() const;

    // "v<version> · <title> · <date and time>", or "not yet fetched".
    QString cachedText(const QString& language) const;
    // "secondary" for the supported version, "red" for any other, "orange" when nothing cached.
    QString cachedColour(const QString& language) const;
    QString enCachedText() const { return cachedText(QStringLiteral("en")); }
    QString nlCachedText() const { return cachedText(QStringLiteral("nl")); }
    // "Last download failed: <reason>" while the last download of the language failed (at
    // start-up too, where nothing else tells of it), else empty.
    QString refusalText(const QString& language) const;
    QString enRefusalText() const { return refusalText(QStringLiteral("en")); }
    QString nlRefusalText() const { return refusalText(QStringLiteral("nl")); }
    QString enCachedColour() const { return cachedColour(QStringLiteral("en")); }
    QString nlCachedColour() const { return cachedColour(QStringLiteral("nl")); }

    // Downloads English and then Dutch from their addresses into the cache.
    QCoro::Task<> fetchQuestionnaires();
    Q_INVOKABLE void startFetch() { fetchQuestionnaires(); }

signals:
    void questionnaireCacheChanged();
    void activeLanguageChanged();
    void questionnaireURLsChanged();
    void areQuestionnaireURLsExpandedChanged();
    void isFetchingQuestionnairesChanged();
    void questionnaireStatusChanged();
    void questionnaireFetchErrorChanged();
    void isShowingTestQuestionnaireChanged();
    void cacheChanged();

private:
    void setFetching(bool fetching);
    void setStatus(const QString& status);

    QPointer<QuestionnaireCacheStore> m_cache;
    bool m_areURLsExpanded = false;
    bool m_isFetching = false;
    QString m_status;
    QString m_fetchError;
    bool m_isShowingTestQuestionnaire = false;
};
