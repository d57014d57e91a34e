// Measures cold starts: the time from starting a process to the line "first frame" it prints
// with its first frame, for the app and for a bare Qt Quick window, started the same way (same
// environment, alternating), and prints the median of each. Then their idle memory: each is
// started again, left alone for a few seconds, and its resident set (RSS) and proportional set
// (Pss) are read from /proc before it is ended.
//     coldstart [runs] [idle seconds]     (defaults 15 and 5; QT_QPA_PLATFORM as in the
//                                          environment; idle seconds 0 skips the memory)
// The app runs in a fresh temporary data, settings and cache folder. For the times it quits with
// its first frame, before it connects to anything; while idle it goes on as it does for a person,
// looking for its configured hosts (without LAN discovery).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

std::optional<double> firstFrameMs(const QString& program, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    std::optional<double> result;
    while (process.waitForReadyRead(30000)) {
        if (process.readAllStandardOutput().contains("first frame")) {
            result = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

// A "<Name>: <value> kB" field of a /proc file, in MiB.
std::optional<double> procFieldMiB(const QString& path, const QByteArray& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name + ':')) {
            bool ok = false;
            const double kB = line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble(&ok);
            return ok ? std::optional<double>(kB / 1024) : std::nullopt;
        }
    }
    return std::nullopt;
}

struct Memory {
    double rssMiB = 0;
    double pssMiB = 0;
};

// The memory of `program` `idleSeconds` after its start.
std::optional<Memory> idleMemory(const QString& program, const QProcessEnvironment& environment,
                                 int idleSeconds) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Its log lines (a host not found) would bury the figures.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {});
    std::optional<Memory> result;
    if (process.waitForStarted(30000)) {
        QThread::sleep(static_cast<unsigned long>(idleSeconds));
        const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
        const auto rss = procFieldMiB(proc + QStringLiteral("status"), "VmRSS");
        const auto pss = procFieldMiB(proc + QStringLiteral("smaps_rollup"), "Pss");
        if (rss && pss) {
            result = Memory{*rss, *pss};
        }
    }
    // Ended as a person quits it (the app saves and closes its store).
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1, QStringLiteral("15")).toInt());
    const int idleSeconds = std::max(0, app.arguments().value(2, QStringLiteral("5")).toInt());

    QTemporaryDir sandbox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       sandbox.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), sandbox.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), sandbox.filePath(QStringLiteral("cache")));
    QProcessEnvironment quitting = environment;
    quitting.insert(QStringLiteral("VANTALINE_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    // Idle, the app looks for its configured hosts only: no broadcast, no Bonjour browsing.
    QProcessEnvironment idle = environment;
    idle.insert(QStringLiteral("VANTALINE_LAN_DISCOVERY"), QStringLiteral("off"));

    // One run of each first, not counted: it fills the file system's caches for both alike.
    firstFrameMs(QStringLiteral(BARE_WINDOW_EXECUTABLE), quitting);
    firstFrameMs(QStringLiteral(VANTALINE_EXECUTABLE), quitting);

    const std::pair<const char*, const char*> programs[] = {
        {"bare Qt Quick window", BARE_WINDOW_EXECUTABLE},
        {"vantaline", VANTALINE_EXECUTABLE},
    };
    QList<double> times[2];
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 2; ++p) {
            const auto ms = firstFrameMs(QString::fromUtf8(programs[p].second), quitting);
            if (!ms) {
                std::fprintf(stderr, "no first frame from %s\n", programs[p].second);
                return 1;
            }
            times[p].append(*ms);
        }
    }
    std::printf("runs: %d each, platform: %s\n", runs,
                qPrintable(environment.value(QStringLiteral("QT_QPA_PLATFORM"), "default")));
    for (int p = 0; p < 2; ++p) {
        std::printf("%-21s first frame: median %.1f ms (min %.1f, max %.1f)\n", programs[p].first,
                    median(times[p]), *std::min_element(times[p].begin(), times[p].end()),
                    *std::max_element(times[p].begin(), times[p].end()));
    }
    std::printf("ratio: %.2f\n", median(times[1]) / median(times[0]));
    if (idleSeconds == 0) {
        return 0;
    }

    // Three of each, alternating: memory varies little, but a stray run shows.
    constexpr int idleRuns = 3;
    QList<double> rss[2];
    QList<double> pss[2];
    for (int i = 0; i < idleRuns; ++i) {
        for (int p = 0; p < 2; ++p) {
            const auto memory =
                idleMemory(QString::fromUtf8(programs[p].second), idle, idleSeconds);
            if (!memory) {
                std::fprintf(stderr, "no idle memory from %s\n", programs[p].second);
                return 1;
            }
            rss[p].append(memory->rssMiB);
            pss[p].append(memory->pssMiB);
        }
    }
    std::printf("idle memory %d s after the start (median of %d):\n", idleSeconds, idleRuns);
    for (int p = 0; p < 2; ++p) {
        std::printf("%-21s RSS %.1f MiB, Pss %.1f MiB\n", programs[p].first, median(rss[p]),
                    median(pss[p]));
    }
    std::printf("ratio: RSS %.2f, Pss %.2f\n", median(rss[1]) / median(rss[0]),
                median(pss[1]) / median(pss[0]));
    return 0;
}
