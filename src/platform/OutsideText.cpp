#include "platform/OutsideText.h"

#include <QTextBoundaryFinder>

namespace {

// The first `characters` characters of `text`, cut within `codeUnits` code units. Only the head
// of the text is looked at, so a text of any length costs the same: whether a place is a boundary
// depends only on what comes before it and on the one code point after it (two code units at
// most), so the head's boundaries up to `codeUnits` are the whole text's. A first character longer
// than `codeUnits` is cut between code points.
QString leading(QStringView text, int characters, qsizetype codeUnits) {
    if (text.size() <= characters && text.size() <= codeUnits) {
        return text.toString();
    }
    const QStringView head = text.left(codeUnits + 2);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    qsizetype end = 0;
    for (int i = 0; i < characters; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0 || next > codeUnits) {
            break;
        }
        end = next;
    }
    if (end == 0 && !text.isEmpty()) {
        end = codeUnits;
        if (text.at(end - 1).isHighSurrogate()) {
            --end;
        }
    }
    return text.left(end).toString();
}

} // namespace

namespace outsideText {

QString shownLine(QStringView text) {
    return leading(text, maxShownCharacters, maxShownCodeUnits);
}

QString firstCharacter(QStringView text) {
    return leading(text, 1, maxCharacterCodeUnits);
}

} // namespace outsideText
