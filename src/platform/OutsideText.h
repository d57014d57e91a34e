#pragma once

#include <QString>
#include <QStringView>

// What of an outside text (a participant's name, code or emoji, a device's alias: texts any host
// on the LAN can set to anything, a megabyte long) the screens lay out. Laying text out costs
// time in proportion to its length, and a colour emoji costs the decoding of its picture, so
// a huge text would hold the screen for seconds; what is stored stays whole, only what is drawn
// is cut. The cuts fall between characters as a reader sees them (extended grapheme clusters),
// so flags, skin tones and joined emoji stay whole.
namespace outsideText {

// The most characters of a text laid out on one line or a few: far more than any name, code or
// alias needs, and more than the whole width of the window holds at the smallest size these
// texts are drawn in (13 points: some 350 of the narrowest characters in 1,280 points).
inline constexpr int maxShownCharacters = 400;
// The most UTF-16 code units laid out, whatever the characters: a character may carry any number
// of combining marks, and one of a million marks is cut as well.
inline constexpr qsizetype maxShownCodeUnits = 4 * maxShownCharacters;
// The most UTF-16 code units of one character: the longest emoji (a kiss of two people with skin
// tones, a subdivision's flag) take 15.
inline constexpr qsizetype maxCharacterCodeUnits = 32;

// The text up to `maxShownCharacters` characters and `maxShownCodeUnits` code units; the text
// itself when it is no longer.
QString shownLine(QStringView text);

// The first character of the text (the whole of a flag, a skin-toned or a joined emoji), within
// `maxCharacterCodeUnits` code units; empty for the empty text.
QString firstCharacter(QStringView text);

} // namespace outsideText
