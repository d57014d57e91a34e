#include "participants/AvatarInitials.h"

#include "platform/OutsideText.h"

#include <QStringTokenizer>

QString AvatarInitials::of(const QString& name) {
    // Only the first two words are looked at, and of each only its first character: a name may
    // be a megabyte long.
    QString initials;
    int words = 0;
    for (const QStringView word : qTokenize(name, u' ', Qt::SkipEmptyParts)) {
        initials += outsideText::firstCharacter(word);
        if (++words == 2) {
            break;
        }
    }
    initials = initials.toUpper();
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}
