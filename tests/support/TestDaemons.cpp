/*
 * Helpers that find, start, watch and stop daemons for tests: startDaemon launches a process
 * pointed at a given system bus address, waitForOutput polls its merged output for a marker, and
 * stopProcess kills and releases it. Each daemon asks for a kill signal when its parent goes, so a
 * crashed test leaves none running.
 */
#include "TestDaemons.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>

QString findSystemTool(const QString& name) {
    // Only these folders are searched, not PATH; an empty string comes back when none holds the
    // tool.
    return QStandardPaths::findExecutable(
        name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"});
}

std::unique_ptr<QProcess> startDaemon(const QString& program, const QStringList& args,
                                      const QString& busAddress) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", busAddress);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before the program starts: the kernel sends SIGKILL to the daemon once its
    // parent dies.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(program, args);
    return process;
}

bool waitForOutput(QProcess& process, const QByteArray& marker, QByteArray* seen, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        // Wakes at least every 100 ms, so the timeout is checked even while the daemon stays
        // silent; the whole wait can run up to one such step past timeoutMs.
        process.waitForReadyRead(100);
        *seen += process.readAll();
        if (seen->contains(marker)) {
            return true;
        }
        // A daemon that has exited may still have output buffered, so it is read once more before
        // the marker is judged.
        if (process.state() == QProcess::NotRunning) {
            *seen += process.readAll();
            return seen->contains(marker);
        }
    }
    return false;
}

void stopProcess(std::unique_ptr<QProcess>& process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        // At most three seconds for the kill to take effect; the reset below runs either way, so
        // the pointer is always null afterwards.
        process->waitForFinished(3000);
    }
    process.reset();
}
