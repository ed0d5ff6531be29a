// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line, any arguments (the input split at NUL bytes): it runs, shows
// help or the version, or is a mistake; a run's settings file is an absolute path or none.
// The options Qt's application classes take are set apart first, as before a display opens.
#include <cstdint>

#include <QDir>

#include "app/CommandLine.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments{QStringLiteral("tarnbytool")};
    for (const QByteArray &argument :
         QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        arguments.append(QString::fromUtf8(argument));
    const QStringList ours = CommandLine::withoutQtOptions(arguments);
    FUZZ_CHECK(ours.size() <= arguments.size() && !ours.isEmpty());

    CommandLine commandLine;
    if (commandLine.parse(ours) == CommandLine::Outcome::Run) {
        const QString settings = commandLine.settingsPath();
        FUZZ_CHECK(settings.isEmpty() || QDir::isAbsolutePath(settings));
        if (const auto basestation = commandLine.basestation())
            FUZZ_CHECK(!basestation->isNull());
    }
    return 0;
}
