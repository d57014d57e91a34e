#pragma once

#include "settings/SettingsSection.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The sidebar of the settings card: the five sections (key, title, symbol, tint) and the one
// selected, by key ("timers", "questionnaires", "korvixConnection", "allDevices", "contact"; empty
// for none, which shows every section in one form). The title of the page follows the selection.
class SettingsSections : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(QString selectedSection READ selectedSection WRITE setSelectedSection NOTIFY
                   selectedSectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectedSectionChanged)
public:
    using QObject::QObject;

    static QString key(SettingsSection section);
    QVariantList sections() const;
    QString selectedSection() const { return m_selected; }
    // Any key but the five selects none.
    void setSelectedSection(const QString& key);
    // The selected section's title, or "Settings" without one.
    QString title() const;

signals:
    void selectedSectionChanged();

private:
    QString m_selected = QStringLiteral("timers");
};
