#include "ui/SymbolTable.h"

#include <QHash>
#include <algorithm>

namespace symbolTable {
namespace {

// symbol name → file under icons/ (compiled into the resource prefix below)
const QHash<QString, QString>& table() {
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
        {QStringLiteral("person.3.sequence"), QStringLiteral("person.3.sequence.svg")},
        {QStringLiteral("play.fill"), QStringLiteral("play.fill.svg")},
        {QStringLiteral("plus.circle"), QStringLiteral("plus.circle.svg")},
        {QStringLiteral("questionmark"), QStringLiteral("questionmark.svg")},
        {QStringLiteral("signature"), QStringLiteral("signature.svg")},
        {QStringLiteral("square"), QStringLiteral("square.svg")},
        {QStringLiteral("timer"), QStringLiteral("timer.svg")},
        {QStringLiteral("xmark"), QStringLiteral("xmark.svg")},
        {QStringLiteral("chevron.backward"), QStringLiteral("chevron.backward.svg")},
        {QStringLiteral("chevron.forward"), QStringLiteral("chevron.forward.svg")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info.circle.fill.svg")},
    };
    return files;
}

} // namespace

QString resourcePath(const QString& symbolName) {
    const auto file = table().constFind(symbolName);
    if (file == table().constEnd()) {
        return {};
    }
    return QStringLiteral(":/vantaline/symbols/") + *file;
}

QStringList symbolNames() {
    QStringList names = table().keys();
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace symbolTable
