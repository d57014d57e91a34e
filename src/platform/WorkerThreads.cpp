#include "platform/WorkerThreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QThread>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// How long the application's end waits for a thread that is still inside a call to another
// process; after that the thread is left to the process's exit.
constexpr int stopWaitMs = 2000;

struct Worker {
    QThread* thread = nullptr;
    QObject* context = nullptr; // lives on the thread; queued calls to it run there
};

QHash<QString, Worker>& workers() {
    static QHash<QString, Worker> running;
    return running;
}

bool stopRoutineAdded = false;

// Threads that did not end in time: kept, since a running QThread must not be destroyed.
QList<Worker>& leftBehind() {
    static QList<Worker> workers;
    return workers;
}

void stopWorkerThreads() {
    stopRoutineAdded = false;
    const QHash<QString, Worker> running = std::exchange(workers(), {});
    for (const Worker& worker : running) {
        // Queued behind what was posted to the thread before (objects to delete there, Qt's own
        // clean-up of what it made there), so that all of it runs first.
        QThread* thread = worker.thread;
        QMetaObject::invokeMethod(
            worker.context, [thread] { thread->quit(); }, Qt::QueuedConnection);
    }
    for (auto it = running.begin(); it != running.end(); ++it) {
        if (it->thread->wait(QDeadlineTimer(stopWaitMs))) {
            delete it->context;
            delete it->thread;
        } else {
            qWarning("worker thread %s still waits on another process at exit",
                     qPrintable(it.key()));
            leftBehind().append(*it);
        }
    }
}

} // namespace

QThread* workerThread(const QString& name) {
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    auto found = workers().find(name);
    if (found != workers().end()) {
        return found->thread;
    }
    if (!stopRoutineAdded) {
        stopRoutineAdded = true;
        // Added before anything runs on the threads, so it runs after the clean-up routines
        // of what is made there (Qt calls the last added first).
        qAddPostRoutine(stopWorkerThreads);
    }
    Worker worker;
    worker.thread = new QThread;
    worker.thread->setObjectName(name);
    worker.context = new QObject;
    worker.context->moveToThread(worker.thread);
    worker.thread->start();
    workers().insert(name, worker);
    return worker.thread;
}

void endProcessWithin(std::chrono::milliseconds deadline, int exitCode) {
    // What the app wrote is out before anything can cut it off.
    std::fflush(nullptr);
    std::thread([deadline, exitCode] {
        std::this_thread::sleep_for(deadline);
        ::_exit(exitCode);
    }).detach();
}
