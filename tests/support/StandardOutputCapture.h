#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Keeps what the process writes to its standard output (file descriptor 1) while it lives, in a
// temporary file, and puts the standard output back when it ends. For the app's developer lines,
// which go straight to standard output.
class StandardOutputCapture {
public:
    StandardOutputCapture();
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    // Everything written so far.
    QByteArray text();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
