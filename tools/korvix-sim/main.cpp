/*
 * Runs the simulated host as a console program: it parses and checks every option, exiting with 2
 * on a bad value and with 1 when a socket cannot be bound. It then sets up the simulation in a
 * fixed order: devices, huge texts, acknowledgement timing, then faults. Only after that does it
 * listen, answer probes and start stepping. Activity lines and stream openings and closings are
 * echoed to standard output, and with --commands standard input is watched for "drop <ms>" lines
 * while the event loop runs.
 */
#include "SimulatedKorvix.h"
#include "platform/FastClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Reads commands from standard input, one a line: "drop <ms>" drops every connection and
// refuses new ones for that long (see SimulatedKorvix::dropConnections). Anything else is
// answered with a line that says so. Reading stops at the end of the input.
void readCommands(SimulatedKorvix& sim, QTextStream& out, QObject* owner) {
    // The notifier and its connection are owned by `owner` (the application), so they last as long
    // as the event loop. The lambda holds `sim` and `out` by reference, and both live in main
    // until `app.exec` returns.
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
    // Bytes read but not yet ended by a newline are kept between activations, since one read may
    // stop mid-line or hold several lines. The shared pointer keeps the buffer alive inside the
    // copied lambda.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [&sim, &out, notifier, pending] {
        char chunk[512];
        // Takes at most 512 bytes per activation; the notifier fires again while more input is
        // waiting.
        const qint64 read = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (read <= 0) {
            notifier->setEnabled(false); // the end of the input (or an error): nothing more
            return;
        }
        pending->append(chunk, read);
        qsizetype end = 0;
        // Each complete line is cut from the front of the buffer in turn. A trailing piece without
        // a newline waits for the next read, so a last line that never gets a newline is never
        // run.
        while ((end = pending->indexOf('\n')) >= 0) {
            // `simplified()` trims the text and collapses runs of whitespace, so "  drop   500 "
            // splits into exactly ["drop", "500"].
            const QStringList words =
                QString::fromUtf8(pending->left(end)).simplified().split(u' ', Qt::SkipEmptyParts);
            pending->remove(0, end + 1);
            bool ok = false;
            // A number is parsed only for two-word lines: "drop 250" gives 250 with ok true. "drop
            // x" leaves ok false and gets the unknown-command answer, and so does "drop -5"
            // because it fails the sign check.
            const int ms = words.size() == 2 ? words[1].toInt(&ok) : 0;
            if (words.size() == 2 && words[0] == QLatin1String("drop") && ok && ms >= 0) {
                sim.dropConnections(std::chrono::milliseconds(ms));
            } else if (!words.isEmpty()) {
                out << "unknown command: " << words.join(u' ') << " (try: drop <ms>)" << Qt::endl;
            }
        }
    });
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvix-sim"));

    // The same fast clock as the app's (VANTALINE_FAST_CLOCK), so that both agree on the time.
    const std::unique_ptr<FastClock> fastClock = FastClock::installFromEnvironment();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated Korvix host for developing Vantaline against."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port for HTTP and WebSockets."),
                                        QStringLiteral("port"), QStringLiteral("18080"));
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption stepOption(QStringLiteral("step-ms"),
                                        QStringLiteral("Milliseconds between two status pushes."),
                                        QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption acksOption(
        QStringLiteral("acks"),
        QStringLiteral("When control requests are acknowledged: after (their reply), before "
                       "(their reply) or never."),
        QStringLiteral("when"), QStringLiteral("after"));
    const QCommandLineOption ackDelayOption(
        QStringLiteral("ack-delay-ms"),
        QStringLiteral("Milliseconds between a reply and its acknowledgement (with --acks after)."),
        QStringLiteral("ms"), QStringLiteral("20"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Fail every request for a path: PATH=envelope, PATH=http, PATH=hang or "
                       "PATH=drop. May be given several times."),
        QStringLiteral("path=kind"));
    // Has no default, so the probe responder is set up only when the option is given.
    const QCommandLineOption probeOption(
        QStringLiteral("udp-probe-port"),
        QStringLiteral("Also answer the UDP discovery probe on this port of --host (0: any free "
                       "one)."),
        QStringLiteral("port"));
    // A plain flag with no value; only its presence is checked.
    const QCommandLineOption commandsOption(
        QStringLiteral("commands"),
        QStringLiteral("Read commands from standard input: \"drop <ms>\" drops every connection "
                       "and refuses new ones for that long, keeping the simulated state."));
    const QCommandLineOption devicesOption(
        QStringLiteral("devices"),
        QStringLiteral("Simulate this many devices (\"Chest 1\" …) instead of the five sample "
                       "ones."),
        QStringLiteral("count"));
    const QCommandLineOption participantsOption(
        QStringLiteral("participants"),
        QStringLiteral("With --devices: how many of them are worn (their wearers spread over the "
                       "first four stages)."),
        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption largePicturesOption(
        QStringLiteral("large-pictures"),
        QStringLiteral("With --devices: how many wearers carry a 5700 x 5700 PNG picture."),
        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption hugeTextOption(
        QStringLiteral("huge-text"),
        QStringLiteral("Make one text of the first worn device that many bytes long: "
                       "emoji=BYTES (its wearer's metadata emoji), name=BYTES, code=BYTES (the "
                       "metadata participant code) or alias=BYTES (the device's alias). May be "
                       "given several times."),
        QStringLiteral("field=bytes"));
    parser.addOptions({portOption, hostOption, stepOption, acksOption, ackDelayOption, faultOption,
                       probeOption, commandsOption, devicesOption, participantsOption,
                       largePicturesOption, hugeTextOption});
    parser.process(app);

    // `toUInt` accepts values far above 65535, so the port range is checked by hand below. An
    // address text that does not parse yields a null QHostAddress and is refused.
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    bool stepOk = false;
    const int step = parser.value(stepOption).toInt(&stepOk);
    const QHostAddress address(parser.value(hostOption));
    // The step must be positive because it becomes the interval passed to `run`.
    if (!portOk || port > 65535 || !stepOk || step <= 0 || address.isNull()) {
        std::fputs("korvix-sim: invalid --port, --host or --step-ms\n", stderr);
        return 2;
    }
    bool ackDelayOk = false;
    const int ackDelay = parser.value(ackDelayOption).toInt(&ackDelayOk);
    const QString acks = parser.value(acksOption);
    // Maps the --acks word to the peer's timing; any other word fails the check below. The delay
    // is passed on whatever the timing is.
    const QHash<QString, FakeKorvixPeer::AckTiming> timings{
        {QStringLiteral("after"), FakeKorvixPeer::AckTiming::afterReply},
        {QStringLiteral("before"), FakeKorvixPeer::AckTiming::beforeReply},
        {QStringLiteral("never"), FakeKorvixPeer::AckTiming::never},
    };
    if (!ackDelayOk || ackDelay < 0 || !timings.contains(acks)) {
        std::fputs("korvix-sim: invalid --acks or --ack-delay-ms\n", stderr);
        return 2;
    }

    QTextStream out(stdout);
    SimulatedKorvix sim;
    // --participants and --large-pictures are read only inside this branch, so without --devices
    // they are neither checked nor used.
    if (parser.isSet(devicesOption)) {
        bool devicesOk = false;
        bool participantsOk = false;
        bool picturesOk = false;
        const int devices = parser.value(devicesOption).toInt(&devicesOk);
        const int participants = parser.value(participantsOption).toInt(&participantsOk);
        const int pictures = parser.value(largePicturesOption).toInt(&picturesOk);
        // Keeps pictures ≤ participants ≤ devices ≤ 100000, because `populate` takes the first
        // `participants` devices as worn and the first `pictures` wearers for pictures. For
        // example, --devices 10 --participants 12 is refused.
        if (!devicesOk || !participantsOk || !picturesOk || devices < 0 || devices > 100'000 ||
            participants < 0 || participants > devices || pictures < 0 || pictures > participants) {
            std::fputs("korvix-sim: invalid --devices, --participants or --large-pictures\n",
                       stderr);
            return 2;
        }
        sim.populate(devices, participants, pictures);
    }
    // Runs after `populate`, so "the first worn device" means one of the generated devices.
    // `setHugeText` returns false when no device is worn, and that also ends the program with 2.
    for (const QString& hugeText : parser.values(hugeTextOption)) {
        const qsizetype split = hugeText.indexOf(u'=');
        bool bytesOk = false;
        // `split > 0` requires a field name before '=': "name=5000" gives field "name" and 5000
        // bytes. For "=5" or "name", `bytesOk` stays false.
        const int bytes = split > 0 ? hugeText.mid(split + 1).toInt(&bytesOk) : 0;
        if (!bytesOk || bytes < 0 || bytes > 100'000'000 ||
            !sim.setHugeText(hugeText.left(split), bytes)) {
            std::fprintf(stderr, "korvix-sim: invalid --huge-text %s\n", qPrintable(hugeText));
            return 2;
        }
    }
    sim.setAckTiming(timings.value(acks), std::chrono::milliseconds(ackDelay));
    for (const QString& fault : parser.values(faultOption)) {
        // Splitting at the last '=' lets the path itself contain '='. For example,
        // "/v1/x?a=b=hang" gives path "/v1/x?a=b" and kind "hang".
        const qsizetype split = fault.lastIndexOf(u'=');
        if (split <= 0 || !sim.injectFault(fault.left(split), fault.mid(split + 1))) {
            std::fprintf(stderr, "korvix-sim: invalid --fault %s\n", qPrintable(fault));
            return 2;
        }
    }
    // These connections have no context object. Their lambdas capture `out` by reference, which
    // stays valid for the whole of main.
    QObject::connect(&sim, &SimulatedKorvix::activity,
                     [&out](const QString& line) { out << line << Qt::endl; });
    QObject::connect(&sim.peer(), &FakeKorvixPeer::streamConnected,
                     [&out](const QString& path) { out << "stream opened " << path << Qt::endl; });
    QObject::connect(&sim.peer(), &FakeKorvixPeer::streamDisconnected,
                     [&out](const StreamClosure& closure) {
                         out << "stream closed " << closure.path << Qt::endl;
                     });
    // Acknowledgement timing and faults are already set at this point, so they apply from the
    // first connection.
    if (!sim.listen(address, quint16(port))) {
        std::fprintf(stderr, "korvix-sim: cannot listen on %s port %u\n",
                     qPrintable(address.toString()), port);
        return 1;
    }
    // Has to come after `listen`, since the probe answer names the HTTP port the simulation
    // listens on.
    if (parser.isSet(probeOption)) {
        bool probeOk = false;
        const uint probePort = parser.value(probeOption).toUInt(&probeOk);
        if (!probeOk || probePort > 65535 || !sim.listenForProbes(address, quint16(probePort))) {
            std::fprintf(stderr, "korvix-sim: cannot answer probes on %s UDP port %s\n",
                         qPrintable(address.toString()), qPrintable(parser.value(probeOption)));
            return 1;
        }
        // Prints the port actually bound, which differs from the option when 0 asked for any free
        // one.
        out << "UDP discovery probes answered on " << address.toString() << ':' << sim.probePort()
            << Qt::endl;
    }
    if (parser.isSet(commandsOption)) {
        // The application owns the notifier, so reading continues until the input ends or the loop
        // exits.
        readCommands(sim, out, &app);
    }
    // Starts the step timer. No step runs until `app.exec` drives the event loop.
    sim.run(std::chrono::milliseconds(step));
    out << "Korvix simulator on http://" << sim.peer().host() << ':' << sim.peer().port()
        << " (streams /v1/stream and /v1/recording/stream); Ctrl-C ends it." << Qt::endl;
    return app.exec();
}
