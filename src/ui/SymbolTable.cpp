/*
 * Maps symbol names to SVG file names in one fixed hash table and turns a name into a resource
 * path under the app's symbol prefix. Both lookups read the same function-local table, built on
 * first use and not changed afterwards, so every path resourcePath returns names a file listed
 * here and symbolNames lists exactly the keys resourcePath accepts. Names are matched exactly,
 * case and dots included; an unknown name yields an empty path rather than an error.
 */
#include "ui/SymbolTable.h"

#include <QHash>
#include <algorithm>

namespace symbolTable {
namespace {

// symbol name → file under icons/ (compiled into the resource prefix below)
const QHash<QString, QString>& table() {
    // The function-local static is built once on the first call, which C++ makes thread-safe, and
    // lives until exit; returning it by const reference avoids copying the table on every lookup.
    // Each file name here is the symbol name plus ".svg", and a duplicate key in this list would
    // leave only one entry for that name.
    static const QHash<QString, QString> files = {
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow.clockwise.svg")},
        {QStringLiteral("arrow.clockwise.circle"), QStringLiteral("arrow.clockwise.circle.svg")},
        {QStringLiteral("arrow.clockwise.circle.fill"),
         QStringLiteral("arrow.clockwise.circle.fill.svg")},
        {QStringLiteral("circle.dotted"), QStringLiteral("circle.dotted.svg")},
        {QStringLiteral("record.circle.fill"), QStringLiteral("record.circle.fill.svg")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("stop.circle.fill.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark.circle.fill.svg")},
        {QStringLiteral("questionmark.circle.fill"),
         QStringLiteral("questionmark.circle.fill.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("xmark.circle.fill.svg")},
        {QStringLiteral("camera"), QStringLiteral("camera.svg")},
        {QStringLiteral("camera.fill"), QStringLiteral("camera.fill.svg")},
        {QStringLiteral("checkmark"), QStringLiteral("checkmark.svg")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("checkmark.seal.fill.svg")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("checkmark.square.fill.svg")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron.right.svg")},
        {QStringLiteral("circle"), QStringLiteral("circle.svg")},
        {QStringLiteral("exclamationmark.triangle.fill"),
         QStringLiteral("exclamationmark.triangle.fill.svg")},
        {QStringLiteral("gearshape"), QStringLiteral("gearshape.svg")},
        {QStringLiteral("house"), QStringLiteral("house.svg")},
        {QStringLiteral("ladybug.fill"), QStringLiteral("ladybug.fill.svg")},
        {QStringLiteral("largecircle.fill.circle"), QStringLiteral("largecircle.fill.circle.svg")},
        {QStringLiteral("pencil"), QStringLiteral("pencil.svg")},
        {QStringLiteral("pencil.and.list.clipboard"),
         QStringLiteral("pencil.and.list.clipboard.svg")},
        {QStringLiteral("pencil.circle.fill"), QStringLiteral("pencil.circle.fill.svg")},
        {QStringLiteral("person.3.sequence"), QStringLiteral("person.3.sequence.svg")},
        {QStringLiteral("play.fill"), QStringLiteral("play.fill.svg")},
        {QStringLiteral("plus.circle"), QStringLiteral("plus.circle.svg")},
        {QStringLiteral("questionmark"), QStringLiteral("questionmark.svg")},
        {QStringLiteral("signature"), QStringLiteral("signature.svg")},
        {QStringLiteral("square"), QStringLiteral("square.svg")},
        {QStringLiteral("timer"), QStringLiteral("timer.svg")},
        {QStringLiteral("trash"), QStringLiteral("trash.svg")},
        {QStringLiteral("xmark"), QStringLiteral("xmark.svg")},
        {QStringLiteral("chevron.backward"), QStringLiteral("chevron.backward.svg")},
        {QStringLiteral("chevron.forward"), QStringLiteral("chevron.forward.svg")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info.circle.fill.svg")},
        {QStringLiteral("record.circle"), QStringLiteral("record.circle.svg")},
        {QStringLiteral("stop.circle"), QStringLiteral("stop.circle.svg")},
        {QStringLiteral("arrow.forward.circle.fill"),
         QStringLiteral("arrow.forward.circle.fill.svg")},
        {QStringLiteral("minus.circle"), QStringLiteral("minus.circle.svg")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("paperplane.fill.svg")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("list.bullet.rectangle.svg")},
        {QStringLiteral("network"), QStringLiteral("network.svg")},
        {QStringLiteral("antenna.radiowaves.left.and.right"),
         QStringLiteral("antenna.radiowaves.left.and.right.svg")},
        {QStringLiteral("antenna.radiowaves.left.and.right.slash"),
         QStringLiteral("antenna.radiowaves.left.and.right.slash.svg")},
        {QStringLiteral("envelope"), QStringLiteral("envelope.svg")},
        {QStringLiteral("envelope.fill"), QStringLiteral("envelope.fill.svg")},
        {QStringLiteral("phone.fill"), QStringLiteral("phone.fill.svg")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass.svg")},
        {QStringLiteral("arrow.triangle.2.circlepath"),
         QStringLiteral("arrow.triangle.2.circlepath.svg")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow.down.circle.svg")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("slider.horizontal.3.svg")},
        {QStringLiteral("link"), QStringLiteral("link.svg")},
        {QStringLiteral("ladybug"), QStringLiteral("ladybug.svg")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("play.circle.fill.svg")},
        {QStringLiteral("battery.100"), QStringLiteral("battery.100.svg")},
        {QStringLiteral("waveform.path"), QStringLiteral("waveform.path.svg")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("person.crop.circle.svg")},
        {QStringLiteral("circle.dashed"), QStringLiteral("circle.dashed.svg")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("questionmark.circle.svg")},
        {QStringLiteral("list.bullet"), QStringLiteral("list.bullet.svg")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron.down.svg")},
    };
    return files;
}

} // namespace

// Returns an empty QString for any unknown name, including an empty one; Icon treats that empty
// path as a missing symbol.
QString resourcePath(const QString& symbolName) {
    // constFind looks the key up once without detaching the shared table, and the result is
    // compared against the same table's constEnd.
    const auto file = table().constFind(symbolName);
    if (file == table().constEnd()) {
        return {};
    }
    // The prefix has no "qrc" scheme, so the result is a QFile-style path such as
    // ":/vantaline/symbols/house.svg".
    return QStringLiteral(":/vantaline/symbols/") + *file;
}

// Sorted so that callers get a stable order, since QHash iteration order is unspecified and can
// differ between runs.
QStringList symbolNames() {
    QStringList names = table().keys();
    // QString ordering compares UTF-16 code units, so "chevron.backward" comes before
    // "chevron.down", and "circle" before "circle.dashed".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace symbolTable
