#pragma once

#include <QByteArray>
#include <QImage>

// Participants' pictures (JPEG or PNG bytes, as stored or as Korvix sent them) decoded for views:
// at most at the size views draw an avatar, not at the photo's own (a camera's 5700 × 5700 PNG is
// 130 MB decoded, and a few kilobytes at an avatar's size), and once: every view that asks for the
// same bytes gets the one image decoded first, until the cache lets the least recently used go.
// Main thread only, as views are.
namespace decodedPictures {

// The longest side, in pixels, of a picture decoded for a view: an avatar's 70 points, or a larger
// one on the status sheet, at up to twice as many pixels as points, with room to spare.
constexpr int viewPictureSide = 256;

// The picture in `data` with its longer side at most `maxSide` pixels (its aspect ratio kept,
// never enlarged); a null image for no data or data that does not decode. Decoded once per data
// and size.
QImage forView(const QByteArray& data, int maxSide = viewPictureSide);

// How many pictures have been decoded so far (cache misses), for tests.
int decodeCount();

} // namespace decodedPictures
