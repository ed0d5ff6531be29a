// SPDX-License-Identifier: GPL-3.0-or-later
// The voice client's desktop entry, any bytes, found where the desktop looks for it: its Exec
// is read by the desktop entry rules, and what it starts is an installed program or nothing.
#include <cstdint>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/launch/VoiceLauncher.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const bool placed = [] {
        // Only the fuzzed entry is found; no quillet on PATH stands in for it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
        qputenv("PATH", "/usr/bin:/bin");
        return dir.isValid() && QDir(dir.path()).mkpath(QStringLiteral("applications"));
    }();
    FUZZ_CHECK(placed);
    {
        QFile entry(dir.filePath(QStringLiteral("applications/quillet.desktop")));
        FUZZ_CHECK(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(entry.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    if (const auto command = locateVoiceClient()) {
        const QFileInfo program(command->program);
        FUZZ_CHECK(program.isAbsolute() && program.isExecutable());
    }
    return 0;
}
