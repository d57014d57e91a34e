#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Whether the settings card is shown. One instance for the whole run (`shared()`, in QML the
// singleton `SettingsPresenter`), so the gear button of one screen can raise the card that another
// screen draws. It always starts closed: nothing of it is kept between launches.
class SettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
    // The questionnaire runner the card's "Test questionnaire" opens (a QML file of another
    // module); the app sets it, so that this module needs none of the questionnaire screens.
    Q_PROPERTY(QUrl questionnaireRunnerUrl READ questionnaireRunnerUrl WRITE
                   setQuestionnaireRunnerUrl NOTIFY questionnaireRunnerUrlChanged)
    Q_PROPERTY(bool hasQuestionnaireRunner READ hasQuestionnaireRunner NOTIFY
                   questionnaireRunnerUrlChanged)
public:
    static SettingsPresenter* shared();
    static SettingsPresenter* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    bool isPresented() const { return m_isPresented; }
    // Notifies only when the value changes.
    void setPresented(bool presented);

    QUrl questionnaireRunnerUrl() const { return m_questionnaireRunnerUrl; }
    bool hasQuestionnaireRunner() const { return !m_questionnaireRunnerUrl.isEmpty(); }
    void setQuestionnaireRunnerUrl(const QUrl& url) {
        if (m_questionnaireRunnerUrl != url) {
            m_questionnaireRunnerUrl = url;
            emit questionnaireRunnerUrlChanged();
        }
    }

    Q_INVOKABLE void present() { setPresented(true); }
    Q_INVOKABLE void dismiss() { setPresented(false); }

signals:
    void isPresentedChanged();
    void questionnaireRunnerUrlChanged();

private:
    SettingsPresenter() = default;

    bool m_isPresented = false;
    QUrl m_questionnaireRunnerUrl;
};
