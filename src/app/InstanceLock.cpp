#include "app/InstanceLock.h"

#include <QByteArray>
#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString systemError(const char* what, int code) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(code)));
}

int openLockFile(const QByteArray& path) {
    // Close-on-exec: a program the app starts (the mail hand-off) must not inherit the
    // descriptor, or the lock would outlive the app as long as that program runs.
    return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

// The holder's process id and host name, for a person who wonders whose lock it is.
void describeHolder(int descriptor) {
    const QByteArray text =
        QByteArray::number(qint64(::getpid())) + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(descriptor, 0) == 0) {
        // Only informative: the lock is the flock, not these bytes.
        [[maybe_unused]] const ssize_t written =
            ::pwrite(descriptor, text.constData(), size_t(text.size()), 0);
    }
}

} // namespace

InstanceLock::InstanceLock(State state, int descriptor, QString error)
    : m_state(state), m_descriptor(descriptor), m_error(std::move(error)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_state(other.m_state), m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_error(std::move(other.m_error)) {
    other.m_state = State::failed;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_state = std::exchange(other.m_state, State::failed);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_error = std::move(other.m_error);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor); // closing the last descriptor releases the flock
    }
}

InstanceLock InstanceLock::failure(QString reason) {
    return {State::failed, -1, std::move(reason)};
}

InstanceLock InstanceLock::acquire(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    int descriptor = openLockFile(encoded);
    if (descriptor < 0 && errno == EACCES) {
        // A lock file left without read or write permission (made by hand, or by a damaged
        // copy): it is the user's own file, so make it usable again rather than refuse to start.
        if (::chmod(encoded.constData(), S_IRUSR | S_IWUSR) == 0) {
            descriptor = openLockFile(encoded);
        }
    }
    if (descriptor < 0) {
        return {State::failed, -1,
                systemError("the lock file cannot be opened", errno) + QStringLiteral(" (") + path +
                    QLatin1Char(')')};
    }
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int code = errno;
        ::close(descriptor);
        if (code == EWOULDBLOCK) {
            return {State::heldByAnother, -1, {}};
        }
        return {State::failed, -1,
                systemError("the lock file cannot be locked", code) + QStringLiteral(" (") + path +
                    QLatin1Char(')')};
    }
    describeHolder(descriptor);
    return {State::held, descriptor, {}};
}
