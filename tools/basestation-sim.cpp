#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "tools/BasestationSimulator.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a sample basestation on 127.0.0.1 for trying TarnbyTool."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QStringLiteral("18009"));
    const QCommandLineOption channelsOption(
        QStringLiteral("channels"), QStringLiteral("Made-up channels instead of the demo set."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption membersOption(QStringLiteral("members"),
                                           QStringLiteral("Members per made-up channel."),
                                           QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption reportOption(
        QStringLiteral("report"),
        QStringLiteral("A status report file; given more than once, served in turn. Read anew "
                       "at every request."),
        QStringLiteral("file"));
    parser.addOptions({portOption, channelsOption, membersOption, reportOption});
    parser.process(app);

    BasestationSimulator simulator(parser.value(channelsOption).toInt(),
                                   parser.value(membersOption).toInt());
    if (parser.isSet(reportOption))
        simulator.setStatusReportFiles(parser.values(reportOption));
    const quint16 port = parser.value(portOption).toUShort();
    if (!simulator.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("Basestation simulator on 127.0.0.1:%u\n", simulator.port());
    std::fflush(stdout);
    return app.exec();
}
