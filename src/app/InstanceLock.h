#pragma once

#include <QString>

// The lock that keeps a second app off the store while one runs: an exclusive `flock` on a file
// beside the store's files, held through an open descriptor for the app's whole life. The kernel
// lets go of it when the process ends, however it ends (a crash, a kill, a power cut), so a file
// left behind never keeps the next app out: only a live app on the same store does. What the file
// holds does not matter (an empty file, another host's or another version's contents, all the
// same); the app writes its process id and host name into it for a person looking.
//
// The file is never removed: a second app may already have it open, and a new file made in its
// place would give that app a lock of its own.
class InstanceLock {
public:
    enum class State {
        held,          // this app holds the lock
        heldByAnother, // a live app holds it
        failed,        // the file cannot be made or locked (`error` says why)
    };

    // Takes the lock on `path` without waiting; makes the file (0600) when there is none.
    static InstanceLock acquire(const QString& path);
    // A lock that could not even be tried, for `reason`.
    static InstanceLock failure(QString reason);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Lets go of the lock.
    ~InstanceLock();

    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::held; }
    // Why the lock could not be taken, for `failed`.
    const QString& error() const { return m_error; }

private:
    InstanceLock(State state, int descriptor, QString error);

    State m_state = State::failed;
    int m_descriptor = -1;
    QString m_error;
};
