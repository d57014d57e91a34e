/*
 * Maps the sections table to the QML sidebar: each section gets a fixed key, the list becomes maps
 * for QML, and the selection is kept as one of those keys or as empty. `title` reads the same
 * table, so it follows `setSelectedSection`.
 */
#include "settings/SettingsSections.h"

#include <QVariantMap>

QString SettingsSections::key(SettingsSection section) {
    switch (section) {
    case SettingsSection::timers:
        return QStringLiteral("timers");
    case SettingsSection::questionnaires:
        return QStringLiteral("questionnaires");
    case SettingsSection::korvixConnection:
        return QStringLiteral("korvixConnection");
    case SettingsSection::allDevices:
        return QStringLiteral("allDevices");
    // Falls through to the return after the switch, which also gives "contact" for any value
    // outside the five.
    case SettingsSection::contact:
        break;
    }
    return QStringLiteral("contact");
}

QVariantList SettingsSections::sections() const {
    QVariantList list;
    for (const SettingsSectionInfo& info : settingsSection::all()) {
        // One map per section, with the keys "key", "title", "symbol" and "tint", in table order.
        list.append(QVariantMap{{QStringLiteral("key"), key(info.section)},
                                {QStringLiteral("title"), info.rawValue},
                                {QStringLiteral("symbol"), info.symbol},
                                {QStringLiteral("tint"), info.tint}});
    }
    return list;
}

void SettingsSections::setSelectedSection(const QString& selected) {
    // Stays empty unless `selected` equals one of the five keys, so an unknown key clears the
    // selection instead of being kept.
    QString known;
    for (const SettingsSectionInfo& info : settingsSection::all()) {
        if (key(info.section) == selected) {
            known = selected;
        }
    }
    // Emits only on a real change, including a change from a section to none.
    if (m_selected == known) {
        return;
    }
    m_selected = known;
    emit selectedSectionChanged();
}

QString SettingsSections::title() const {
    for (const SettingsSectionInfo& info : settingsSection::all()) {
        if (key(info.section) == m_selected) {
            return info.rawValue;
        }
    }
    // Shown when the selection is empty, the form that lists every section.
    return QStringLiteral("Settings");
}
