// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the first painted window: the program with an empty settings file and no
// basestation, beside a minimal Qt Widgets program; time and resident memory.
#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include "bench/BenchSupport.h"

namespace {

constexpr int kRuns = 21;

struct Start
{
    double ms;
    qint64 residentKiB;
};

// Both programs carry the first-paint probe; the time runs from the process start to its report.
Start startOnce(const QString &program)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray output;
    while (!output.contains('\n') && process.waitForReadyRead(20000))
        output += process.readAllStandardOutput();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    process.waitForFinished(20000);
    if (!output.startsWith("painted "))
        qFatal("%s: no first paint", qPrintable(program));
    return {ms, output.mid(8).trimmed().toLongLong()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QDir here(QCoreApplication::applicationDirPath());
    const QString program = here.filePath(QStringLiteral("tarnbytool-startup"));
    const QString minimal = here.filePath(QStringLiteral("minimal-window"));

    // No basestation: nothing may answer on the default port, or the first refresh would
    // fetch a report during the start-up.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 18009))
        qFatal("port 18009 is in use; stop the basestation simulator first");
    probe.close();

    std::vector<double> programMs, minimalMs, programKiB, minimalKiB;
    for (int i = 0; i < kRuns; ++i) {
        // The program reads the settings file beside its executable.
        QFile settings(program + QStringLiteral(".ini"));
        if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot empty the settings file");
        settings.close();

        const Start a = startOnce(program);
        const Start b = startOnce(minimal);
        programMs.push_back(a.ms);
        programKiB.push_back(double(a.residentKiB));
        minimalMs.push_back(b.ms);
        minimalKiB.push_back(double(b.residentKiB));
    }

    const QString input = QStringLiteral("empty settings file, no basestation, offscreen");
    printRow(QStringLiteral("start-up to first paint, time"), input, middleOf(programMs),
             middleOf(minimalMs), 1.5);
    const double programMiB = middleOf(programKiB) / 1024;
    const double minimalMiB = middleOf(minimalKiB) / 1024;
    const double ratio = programMiB / minimalMiB;
    printNote(QStringLiteral("start-up to first paint, resident memory"), input,
              QStringLiteral("%1 MiB").arg(programMiB, 0, 'f', 1),
              QStringLiteral("%1 MiB (%2x)").arg(minimalMiB, 0, 'f', 1).arg(ratio, 0, 'f', 2),
              QStringLiteral("at most 1.3x"), verdict(ratio <= 1.3));
    return 0;
}
