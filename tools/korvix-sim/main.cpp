#include "SimulatedKorvix.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QTextStream>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvix-sim"));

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
    parser.addOptions(
        {portOption, hostOption, stepOption, acksOption, ackDelayOption, faultOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    bool stepOk = false;
    const int step = parser.value(stepOption).toInt(&stepOk);
    const QHostAddress address(parser.value(hostOption));
    if (!portOk || port > 65535 || !stepOk || step <= 0 || address.isNull()) {
        std::fputs("korvix-sim: invalid --port, --host or --step-ms\n", stderr);
        return 2;
    }
    bool ackDelayOk = false;
    const int ackDelay = parser.value(ackDelayOption).toInt(&ackDelayOk);
    const QString acks = parser.value(acksOption);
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
    sim.setAckTiming(timings.value(acks), std::chrono::milliseconds(ackDelay));
    for (const QString& fault : parser.values(faultOption)) {
        const qsizetype split = fault.lastIndexOf(u'=');
        if (split <= 0 || !sim.injectFault(fault.left(split), fault.mid(split + 1))) {
            std::fprintf(stderr, "korvix-sim: invalid --fault %s\n", qPrintable(fault));
            return 2;
        }
    }
    QObject::connect(&sim, &SimulatedKorvix::activity,
                     [&out](const QString& line) { out << line << Qt::endl; });
    QObject::connect(&sim.peer(), &FakeKorvixPeer::streamConnected,
                     [&out](const QString& path) { out << "stream opened " << path << Qt::endl; });
    QObject::connect(&sim.peer(), &FakeKorvixPeer::streamDisconnected,
                     [&out](const StreamClosure& closure) {
                         out << "stream closed " << closure.path << Qt::endl;
                     });
    if (!sim.listen(address, quint16(port))) {
        std::fprintf(stderr, "korvix-sim: cannot listen on %s port %u\n",
                     qPrintable(address.toString()), port);
        return 1;
    }
    sim.run(std::chrono::milliseconds(step));
    out << "Korvix simulator on http://" << sim.peer().host() << ':' << sim.peer().port()
        << " (streams /v1/stream and /v1/recording/stream); Ctrl-C ends it." << Qt::endl;
    return app.exec();
}
