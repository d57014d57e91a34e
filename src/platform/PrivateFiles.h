#pragma once

#include <QByteArray>
#include <QString>

// Files that name people (consent forms, answer exports) are for the user alone and are never
// left half-written.
namespace privateFiles {

// Makes `path` a folder only the user may list, creating it (and missing parents) first.
// Returns the reason when it cannot, else an empty string.
QString makeFolder(const QString& path);

// Writes `data` to `path` through a file beside it that is renamed over it, readable and writable
// by the user only: a failure leaves the old file or none. Returns the reason when it fails, else
// an empty string.
QString write(const QString& path, const QByteArray& data);

} // namespace privateFiles
