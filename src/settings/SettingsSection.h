#pragma once

#include <QList>
#include <QString>
#include <optional>

// The five sections of the settings card, in the order the sidebar lists them.
enum class SettingsSection { timers, questionnaires, korvixConnection, allDevices, contact };

struct SettingsSectionInfo {
    SettingsSection section;
    QString rawValue; // also the title
    QString symbol;
    QString tint; // a colour name of the theme
};

namespace settingsSection {

// Every section with its title, symbol and tint, in sidebar order.
const QList<SettingsSectionInfo>& all();
const SettingsSectionInfo& info(SettingsSection section);
// Exactly one of the five titles (whole text, case-sensitive); nothing for any other text.
std::optional<SettingsSection> fromRawValue(const QString& raw);

} // namespace settingsSection
