/*
 * Holds the one table of settings sections, built on first use and shared by every caller. `info`
 * reads the table by the enum's integer value, so the entries must stay in the same order as
 * `SettingsSection` is declared. `fromRawValue` scans the table for an exact title match.
 */
#include "settings/SettingsSection.h"

namespace settingsSection {

const QList<SettingsSectionInfo>& all() {
    static const QList<SettingsSectionInfo> sections = {
        {SettingsSection::timers, QStringLiteral("Timers"), QStringLiteral("timer"),
         QStringLiteral("orange")},
        {SettingsSection::questionnaires, QStringLiteral("Questionnaires"),
         QStringLiteral("list.bullet.rectangle"), QStringLiteral("indigo")},
        {SettingsSection::korvixConnection, QStringLiteral("Korvix connection"),
         QStringLiteral("network"), QStringLiteral("blue")},
        {SettingsSection::allDevices, QStringLiteral("All devices"),
         QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("teal")},
        {SettingsSection::contact, QStringLiteral("Contact"), QStringLiteral("envelope"),
         QStringLiteral("green")},
    };
    return sections;
}

const SettingsSectionInfo& info(SettingsSection section) {
    // `at` indexes by position, which holds only while table order matches enum order.
    return all().at(static_cast<int>(section));
}

std::optional<SettingsSection> fromRawValue(const QString& raw) {
    // A linear scan over five entries; the first title equal to `raw` wins.
    for (const SettingsSectionInfo& entry : all()) {
        if (entry.rawValue == raw) {
            return entry.section;
        }
    }
    return std::nullopt;
}

} // namespace settingsSection
