/*
 * Turns SIGTERM and SIGINT into a Qt signal through a Unix socket pair. catchEarly installs
 * handlers that write the signal number as one byte into one end; the first TerminationSignals
 * instance watches the other end with a QSocketNotifier and re-emits each byte as
 * terminationRequested. The socket pair and isCaught are file-wide state that all instances share.
 * The destructor of the watching instance restores the default handlers and closes both ends.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the handler, [1] read by the event loop.
int signalSockets[2] = {-1, -1};

void handleSignal(int signalNumber) {
    // Signal numbers fit in one byte; SIGTERM is written as 15.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the write fails: a byte is already waiting.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

constexpr int watchedSignals[] = {SIGTERM, SIGINT};

// Whether an instance reads the socket pair.
bool isCaught = false;

} // namespace

void TerminationSignals::catchEarly() {
    // Returns at once when the pair already exists, so calling it again from the constructor
    // installs nothing twice.
    if (signalSockets[0] != -1 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        return;
    }
    ::fcntl(signalSockets[0], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signalNumber : watchedSignals) {
        ::sigaction(signalNumber, &action, nullptr);
        sigaddset(&watched, signalNumber);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Only one instance watches; later ones stay without a notifier and report isWatching false.
    if (signalSockets[0] != -1 && isCaught) {
        return; // another instance watches already
    }
    catchEarly();
    if (signalSockets[0] == -1) {
        return;
    }
    isCaught = true;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
}

TerminationSignals::~TerminationSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : watchedSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    // The notifier is deleted before the descriptor it watches is closed.
    delete m_notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
    isCaught = false;
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    if (::read(signalSockets[1], &byte, 1) == 1) {
        emit terminationRequested(int(byte));
    }
}
