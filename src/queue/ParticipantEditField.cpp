/*
 * Converts the sheet's edit field to and from the names QML uses, builds the avatar dialog's emoji
 * strings from code points, and cuts text to a number of user-perceived characters.
 */
#include "queue/ParticipantEditField.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace participantEditField {

QString text(std::optional<ParticipantEditField> field) {
    if (!field) {
        return {};
    }
    // Any value other than name maps to "avatar", so both enum values round-trip through fromText.
    return *field == ParticipantEditField::name ? QStringLiteral("name") : QStringLiteral("avatar");
}

std::optional<ParticipantEditField> fromText(const QString& text) {
    if (text == QLatin1String("name")) {
        return ParticipantEditField::name;
    }
    if (text == QLatin1String("avatar")) {
        return ParticipantEditField::avatar;
    }
    return std::nullopt;
}

QStringList emojiChoices() {
    // Built once; each inner list holds one emoji's scalars, and one entry has two, so each string
    // is made from its own list's length.
    static const QList<QList<char32_t>> scalars = {
        {0x1F642}, {0x1F60E}, {0x1F929}, {0x1F60A}, {0x1F607},        {0x1F913},
        {0x1F9E0}, {0x1F31F}, {0x1F525}, {0x1F308}, {0x1F3A4},        {0x1F3A7},
        {0x1F3A8}, {0x1F680}, {0x1F33B}, {0x1F340}, {0x26A1, 0xFE0F}, {0x1F499},
    };
    QStringList choices;
    for (const QList<char32_t>& emoji : scalars) {
        choices.append(QString::fromUcs4(emoji.constData(), emoji.size()));
    }
    return choices;
}

} // namespace participantEditField

QString leadingCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Fewer characters than asked returns the whole text: "ab" with count 3 fails on the third
        // step and gives "ab"; count 0 skips the loop and gives an empty string.
        if (next < 0) {
            return text;
        }
        end = next;
    }
    return text.left(end);
}
