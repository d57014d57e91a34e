#pragma once

#include <QString>
#include <chrono>

class QThread;

// The app's own threads for calls that can wait on another process (the system bus and the
// services on it: the Avahi daemon, NetworkManager), so that the GUI thread never waits on them.
// Each runs its own event loop from its first use until the application object goes; objects
// moved there are driven by that loop and hand their results back by queued signals.
//
// Returns the thread of that name, started on first use. Call it from the GUI thread.
QThread* workerThread(const QString& name);

// Once the app has shut down cleanly (the store saved and closed), makes sure the process ends
// with `exitCode` within `deadline`, whatever a worker thread still waits on: the exit handlers
// of the bus libraries wait for such calls, for minutes when a system service hangs, and the
// app would linger without a window. A process that ends sooner is not held.
void endProcessWithin(std::chrono::milliseconds deadline, int exitCode);
