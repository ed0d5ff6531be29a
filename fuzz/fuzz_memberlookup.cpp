// The member detail search on any body and callsign: a result is the fallback or an address
// of four octets that the body holds, and an entry planted after a text without quotes is
// always found.
#include <cstdlib>

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include "query/MemberLookup.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isFallback(const TTarnbyUserInfo &info)
{
    return info.Address == QLatin1String("0.0.0.0") && info.Port == 0;
}

void checkWellFormed(const TTarnbyUserInfo &info, const QByteArray &body)
{
    if (isFallback(info))
        return;
    check(info.Port >= 0);
    const QStringList octets = info.Address.split(QLatin1Char('.'));
    check(octets.size() == 4);
    for (const QString &octet : octets) {
        bool ok = false;
        check(octet.size() >= 1 && octet.size() <= 3 && octet.toInt(&ok) <= 255 && ok);
    }
    check(body.contains(info.Address.toLatin1() + ':'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const std::string callsignText = provider.ConsumeRandomLengthString(64);
    const std::string bodyText = provider.ConsumeRemainingBytesAsString();
    const QByteArray callsign(callsignText.data(), qsizetype(callsignText.size()));
    const QByteArray body(bodyText.data(), qsizetype(bodyText.size()));

    checkWellFormed(FindMemberAddress(body, callsign), body);

    const bool plantable = !callsign.contains('\0') && !callsign.contains('\r') &&
                           !callsign.contains('\n') && !body.contains('\0') && !body.contains('"');
    if (plantable) {
        const QByteArray planted = body + "\nname = \"" + callsign + "\", address = 1.2.3.4:5\n";
        const TTarnbyUserInfo info = FindMemberAddress(planted, callsign);
        checkWellFormed(info, planted);
        check(!isFallback(info));
    }
    return 0;
}
