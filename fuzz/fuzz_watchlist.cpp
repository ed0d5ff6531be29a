// SPDX-License-Identifier: GPL-3.0-or-later
// The watch list's callsigns as the settings file holds them: any stored text reads as some
// callsign, and every callsign reads back from its stored form as it was.
#include <cstdint>

#include "core/settings/LiveSettings.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // As a hand-edited file holds it: quoted, with \xHH escapes, or neither.
    const QString read = LiveSettings::callsignOf(text);
    FUZZ_CHECK(LiveSettings::callsignOf(LiveSettings::storedCallsign(read)) == read);
    // As a member's callsign: stored, then read.
    FUZZ_CHECK(LiveSettings::callsignOf(LiveSettings::storedCallsign(text)) == text);
    const QString stored = LiveSettings::storedCallsign(text);
    // The stored form is one line the INI file keeps as it is.
    FUZZ_CHECK(!stored.contains(QLatin1Char('\n')) && !stored.contains(QLatin1Char('\r')));
    return 0;
}
