#include "participants/AvatarInitials.h"

#include <QTextBoundaryFinder>

namespace {

QString firstCharacter(const QString& word) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = graphemes.toNextBoundary();
    return word.left(end > 0 ? end : word.size());
}

} // namespace

QString AvatarInitials::of(const QString& name) {
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString initials;
    for (const QString& word : words.mid(0, 2)) {
        initials += firstCharacter(word);
    }
    initials = initials.toUpper();
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}
