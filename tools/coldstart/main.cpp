// Measures cold starts: the time from starting a process to the line "first frame" it prints
// with its first frame, for the app and for a bare Qt Quick window, started the same way (same
// environment, alternating), and prints the median of each.
//     coldstart [runs]     (default 15; QT_QPA_PLATFORM as in the environment)
// The app runs in a fresh temporary data and settings folder, and quits with its first frame,
// before it connects to anything.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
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

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1, QStringLiteral("15")).toInt());

    QTemporaryDir sandbox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       sandbox.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), sandbox.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("VANTALINE_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));

    // One run of each first, not counted: it fills the file system's caches for both alike.
    firstFrameMs(QStringLiteral(BARE_WINDOW_EXECUTABLE), environment);
    firstFrameMs(QStringLiteral(VANTALINE_EXECUTABLE), environment);

    QList<double> bare;
    QList<double> vantaline;
    for (int i = 0; i < runs; ++i) {
        for (auto [program, results] : {std::pair{BARE_WINDOW_EXECUTABLE, &bare},
                                        std::pair{VANTALINE_EXECUTABLE, &vantaline}}) {
            const auto ms = firstFrameMs(QString::fromUtf8(program), environment);
            if (!ms) {
                std::fprintf(stderr, "no first frame from %s\n", program);
                return 1;
            }
            results->append(*ms);
        }
    }
    const double bareMedian = median(bare);
    const double appMedian = median(vantaline);
    std::printf("runs: %d each, platform: %s\n", runs,
                qPrintable(environment.value(QStringLiteral("QT_QPA_PLATFORM"), "default")));
    std::printf("bare Qt Quick window: median %.1f ms (min %.1f, max %.1f)\n", bareMedian,
                *std::min_element(bare.begin(), bare.end()),
                *std::max_element(bare.begin(), bare.end()));
    std::printf("vantaline:            median %.1f ms (min %.1f, max %.1f)\n", appMedian,
                *std::min_element(vantaline.begin(), vantaline.end()),
                *std::max_element(vantaline.begin(), vantaline.end()));
    std::printf("ratio: %.2f\n", appMedian / bareMedian);
    return 0;
}
