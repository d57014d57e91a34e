#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>

// Participants' pictures (JPEG or PNG bytes, as stored or as Korvix sent them) decoded for views:
// at most at the size views draw an avatar, not at the photo's own (a camera's 5700 × 5700 PNG is
// 130 MB decoded, and a few kilobytes at an avatar's size), and once: every view that asks for the
// same bytes gets the one image decoded first, until the cache lets the least recently used go.
// Main thread only, as views are.
namespace decodedPictures {

// The longest side, in pixels, of a picture decoded for a view: an avatar's 70 points, or a larger
// one on the status sheet, at up to twice as many pixels as points, with room to spare.
constexpr int viewPictureSide = 256;

// A picture of more pixels than this is decoded on a thread of its own: a PNG is read whole before
// it is scaled, and ten of a camera's 5700 × 5700 would hold the screen that shows them for half a
// second. A smaller one decodes where it is asked for, in a few milliseconds.
constexpr qint64 mostPixelsDecodedAtOnce = 2048 * 2048;

// The picture in `data` with its longer side at most `maxSide` pixels (its aspect ratio kept,
// never enlarged); a null image for no data or data that does not decode. Decoded once per data
// and size. A large picture is a null image until its decoding has ended, which `arrivals()`
// announces.
QImage forView(const QByteArray& data, int maxSide = viewPictureSide);

// Announces each picture whose decoding ended away from the GUI thread: a view that got a null
// image for a picture asks for it again.
class Arrivals : public QObject {
    Q_OBJECT
signals:
    void decoded();
};
Arrivals& arrivals();

// How many pictures have been decoded so far (cache misses), for tests.
int decodeCount();

} // namespace decodedPictures
