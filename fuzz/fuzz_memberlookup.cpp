// SPDX-License-Identifier: GPL-3.0-or-later
// The member detail search on any body and callsign: a result is the fallback or an address
// of four octets that the body holds, and an entry planted after a text without quotes is
// always found.
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include "core/basestation/MemberLookup.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isFallback(const MemberAddress &info)
{
    return info.address == QLatin1String("0.0.0.0") && info.port == 0;
}

void checkWellFormed(const MemberAddress &info, const QByteArray &body)
{
    if (isFallback(info))
        return;
    check(info.port >= 0);
    const QStringList octets = info.address.split(QLatin1Char('.'));
    check(octets.size() == 4);
    for (const QString &octet : octets) {
        bool ok = false;
        check(octet.size() >= 1 && octet.size() <= 3 && octet.toInt(&ok) <= 255 && ok);
    }
    check(body.contains(info.address.toLatin1() + ':'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const std::string callsignText = provider.ConsumeRandomLengthString(64);
    const std::string bodyText = provider.ConsumeRemainingBytesAsString();
    const QByteArray callsign(callsignText.data(), qsizetype(callsignText.size()));
    const QByteArray body(bodyText.data(), qsizetype(bodyText.size()));

    checkWellFormed(findMemberAddress(body, callsign), body);

    const bool plantable = !callsign.contains('\0') && !callsign.contains('\r') &&
                           !callsign.contains('\n') && !body.contains('\0') && !body.contains('"');
    if (plantable) {
        const QByteArray planted = body + "\nname = \"" + callsign + "\", address = 1.2.3.4:5\n";
        const MemberAddress info = findMemberAddress(planted, callsign);
        checkWellFormed(info, planted);
        check(!isFallback(info));
    }
    return 0;
}
