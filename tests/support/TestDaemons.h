#pragma once

// Daemons that a test runs for itself (a private D-Bus system bus, an Avahi daemon, a stand-in
// service on that bus): started with the bus's address, killed with the test process even if
// the test dies, and every wait on them bounded.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

inline constexpr int daemonStepTimeoutMs = 10'000;

// The path of a system tool, looked up in the sbin and bin folders too; empty when missing.
QString findSystemTool(const QString& name);

// Starts `program` with DBUS_SYSTEM_BUS_ADDRESS set to `busAddress`, output and errors merged.
std::unique_ptr<QProcess> startDaemon(const QString& program, const QStringList& args,
                                      const QString& busAddress);

// Waits, at most `timeoutMs`, for `marker` in a daemon's output; what it wrote goes to `seen`.
bool waitForOutput(QProcess& process, const QByteArray& marker, QByteArray* seen,
                   int timeoutMs = daemonStepTimeoutMs);

// Kills the daemon, if it runs, and forgets it.
void stopProcess(std::unique_ptr<QProcess>& process);
