// SPDX-License-Identifier: GPL-3.0-or-later
#include <climits>
#include <cstdio>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include "tools/BasestationSimulator.h"

namespace {

// Status for options that make no sense, as the program's own command line uses.
constexpr int BadOptions = 2;

// Hands back the exit status so that main can refuse and return in one statement. Everything goes
// to stderr, which keeps stdout for the address line and the request log.
int refuse(const QCommandLineParser &parser, const QString &message)
{
    std::fprintf(stderr, "basestation-sim: %s\n\n%s", qPrintable(message),
                 qPrintable(parser.helpText()));
    return BadOptions;
}

// Empty text, other non-numbers, negatives and values above highest all give nullopt. toInt()
// itself fails beyond the int range, so passing INT_MAX sets no further limit. For a port, "0" and
// "65535" pass and "65536" does not.
std::optional<int> wholeNumber(const QString &text, int highest)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0 || n > highest)
        return std::nullopt;
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a sample basestation on 127.0.0.1 for trying TarnbyTool."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0 picks a free one)."),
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
    const QCommandLineOption logOption(
        QStringLiteral("log"), QStringLiteral("Print the first line of each request served."));
    parser.addOptions({portOption, channelsOption, membersOption, reportOption, logOption});

    // A mistyped option must not quietly serve something else.
    if (!parser.parse(app.arguments()))
        return refuse(parser, parser.errorText());
    // parse() only records the help option, unlike process(), so it is acted on here. showHelp()
    // ends the program, and coming before the value checks it works even beside a bad --port.
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return refuse(parser, QStringLiteral("unexpected argument '%1'")
                                  .arg(parser.positionalArguments().constFirst()));
    // The upper bound is what lets the later cast to quint16 keep the value unchanged.
    const std::optional<int> port = wholeNumber(parser.value(portOption), 65535);
    if (!port)
        return refuse(parser, QStringLiteral("--port takes a number from 0 to 65535, not '%1'")
                                  .arg(parser.value(portOption)));
    const std::optional<int> channels = wholeNumber(parser.value(channelsOption), INT_MAX);
    if (!channels)
        return refuse(parser, QStringLiteral("--channels takes a number of 0 or more, not '%1'")
                                  .arg(parser.value(channelsOption)));
    // Has an effect only together with --channels: with 0 channels no members are made up and the
    // samples are served.
    const std::optional<int> members = wholeNumber(parser.value(membersOption), INT_MAX);
    if (!members)
        return refuse(parser, QStringLiteral("--members takes a number of 0 or more, not '%1'")
                                  .arg(parser.value(membersOption)));
    const QStringList reports = parser.values(reportOption);
    // Checked once at the start, so a wrong path is refused at once. The simulator opens the file
    // again at each request, and one that has gone by then yields an empty reply.
    for (const QString &report : reports) {
        const QFileInfo file(report);
        if (!file.isFile() || !file.isReadable())
            return refuse(parser, QStringLiteral("--report: cannot read '%1'").arg(report));
    }

    BasestationSimulator simulator(*channels, *members);
    if (!reports.isEmpty())
        simulator.setStatusReportFiles(reports);
    // Connected before listening starts, so the first request is logged too.
    if (parser.isSet(logOption)) {
        QObject::connect(&simulator, &BasestationSimulator::requestReceived, &simulator,
                         [](const QByteArray &line) {
                             std::printf("%s\n", line.constData());
                             // Output to a pipe or file is normally held back in a buffer;
                             // flushing each line lets a reader follow requests as they come.
                             std::fflush(stdout);
                         });
    }
    // Failure here returns 1, which a caller can tell from the 2 for bad options.
    if (!simulator.listen(QHostAddress::LocalHost, quint16(*port))) {
        std::fprintf(stderr, "basestation-sim: cannot listen on 127.0.0.1:%d: %s\n", *port,
                     qPrintable(simulator.listenError()));
        return 1;
    }
    // Asks the simulator for the port rather than printing the option, because with --port 0 the
    // system has picked another number. The line appears only once the socket is listening, so a
    // script can wait for it.
    std::printf("Basestation simulator on 127.0.0.1:%u\n", simulator.port());
    std::fflush(stdout);
    // Connections are accepted and answered from the event loop, so no request is served before
    // this runs.
    return app.exec();
}
