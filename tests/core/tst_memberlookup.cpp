// SPDX-License-Identifier: GPL-3.0-or-later
#include <thread>
#include <vector>

#include <QTcpServer>
#include <QtTest>

#include "core/basestation/MemberLookup.h"
#include "tests/support/LoopbackBasestation.h"

using Behaviour = LoopbackBasestation::Behaviour;

namespace {

// Ends with the blank line that closes the header part, so a test appends the body directly.
const QByteArray Ok200 = "HTTP/1.0 200 OK\r\nServer: b\r\n\r\n";

QByteArray entry(const QByteArray &callsign, const QByteArray &addressAndPort)
{
    return "  name = \"" + callsign + "\", address = " + addressAndPort + ", flags = 0\r\n";
}

} // namespace

class TestMemberLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsExactRequest();
    void findsEntry_data();
    void findsEntry();
    void lineEndsDoNotMatter_data();
    void lineEndsDoNotMatter();
    void failedExchangeGivesFallback_data();
    void failedExchangeGivesFallback();
    void unusableChannelTextSendsNothing_data();
    void unusableChannelTextSendsNothing();
    void lookupsRunOnSeveralThreads();
};

void TestMemberLookup::sendsExactRequest()
{
    LoopbackBasestation server;
    server.setDefaultResponse(Ok200 + entry("Bob", "1.2.3.4:5"));
    const MemberAddress info =
        lookUpMemberAddress("Bob", "127.0.0.1", "/Lobby", 5000, server.port());
    QCOMPARE(info.address, QStringLiteral("1.2.3.4"));
    // The comparison is byte for byte and on the whole list, so a changed header, another header
    // order or a second request fails it. The Host line carries no port, although the lookup is
    // given one.
    QCOMPARE(
        server.requests(),
        QList<QByteArray>{"GET /Lobby?opts=-D-R HTTP/1.0\r\n"
                          "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                          "User-Agent: Mozilla/3.0 (compatible)\r\n"
                          "Host: 127.0.0.1\r\n"
                          "\r\n"});
}

void TestMemberLookup::findsEntry_data()
{
    QTest::addColumn<QByteArray>("callsign");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    // The fallback address, which the rows pair with port 0 when nothing usable is found.
    const QString none = QStringLiteral("0.0.0.0");
    QTest::newRow("plain entry among others")
        << QByteArray("Bob") << entry("Ann", "9.9.9.9:1") + entry("Bob", "192.168.1.20:2300")
        << "192.168.1.20" << 2300;
    QTest::newRow("metacharacters matched literally")
        << QByteArray("a.b(c+d?e|f") << entry("a.b(c+d?e|f", "1.2.3.4:5") << "1.2.3.4" << 5;
    // An unescaped dot would match the b of abc and hand out another member's address.
    QTest::newRow("dot does not stand for another character")
        << QByteArray("a.c") << entry("abc", "1.2.3.4:5") << none << 0;
    // Left unescaped, the bar would cut the search pattern in two, and the half after it could
    // match Ann.
    QTest::newRow("alternation does not split the callsign")
        << QByteArray("x|Ann") << entry("Ann", "1.2.3.4:5") << none << 0;
    QTest::newRow("callsign in another case")
        << QByteArray("bob") << entry("BOB", "1.2.3.4:5") << "1.2.3.4" << 5;
    QTest::newRow("key words in capitals")
        << QByteArray("Bob") << QByteArray("NAME = \"Bob\", ADDRESS = 1.2.3.4:5\r\n") << "1.2.3.4"
        << 5;
    // The closing quote is part of the match, so the longer name before it is passed over and port
    // 1 is found, not 2.
    QTest::newRow("Bob after Bobby")
        << QByteArray("Bob") << entry("Bobby", "2.2.2.2:2") + entry("Bob", "1.1.1.1:1") << "1.1.1.1"
        << 1;
    QTest::newRow("Bobby after Bob")
        << QByteArray("Bobby") << entry("Bob", "1.1.1.1:1") + entry("Bobby", "2.2.2.2:2")
        << "2.2.2.2" << 2;
    QTest::newRow("first of two entries")
        << QByteArray("Bob") << entry("Bob", "1.1.1.1:1") + entry("Bob", "2.2.2.2:2") << "1.1.1.1"
        << 1;
    // No word boundary is required before the key word: the name at the end of nickname counts.
    QTest::newRow("key word inside a longer word")
        << QByteArray("Bob") << QByteArray("nickname = \"Bob\", address = 1.2.3.4:5") << "1.2.3.4"
        << 5;
    // The whole entry is refused; the address is not cut to 1.2.3.25.
    QTest::newRow("octet above 255")
        << QByteArray("Bob") << entry("Bob", "1.2.3.256:5") << none << 0;
    // The number of digits is limited too: 0003 is refused although its value is 3.
    QTest::newRow("octet of four digits")
        << QByteArray("Bob") << entry("Bob", "1.2.0003.4:5") << none << 0;
    // An entry with a bad address does not end the search. Here 300 rules out the first one and
    // the second supplies the result.
    QTest::newRow("later valid entry after an invalid one")
        << QByteArray("Bob") << entry("Bob", "300.2.3.4:5") + entry("Bob", "4.3.2.1:6") << "4.3.2.1"
        << 6;
    // The address is returned as the text in the body, without normalising its octets.
    QTest::newRow("leading zeros kept")
        << QByteArray("Bob") << entry("Bob", "010.001.000.009:80") << "010.001.000.009" << 80;
    QTest::newRow("colon without port digits")
        << QByteArray("Bob") << entry("Bob", "1.2.3.4:") << none << 0;
    // The upper limit is that of an int, not of a 16-bit port, so a caller can receive a number
    // that is no valid port.
    QTest::newRow("port above 65535 kept")
        << QByteArray("Bob") << entry("Bob", "1.2.3.4:70000") << "1.2.3.4" << 70000;
    QTest::newRow("port with leading zeros")
        << QByteArray("Bob") << entry("Bob", "1.2.3.4:0080") << "1.2.3.4" << 80;
    // The value decides and not the length: these 13 digits still fit an int, while the next row
    // is one too large.
    QTest::newRow("largest port value")
        << QByteArray("Bob") << entry("Bob", "1.2.3.4:0002147483647") << "1.2.3.4" << 2147483647;
    QTest::newRow("port over 2147483647")
        << QByteArray("Bob") << entry("Bob", "1.2.3.4:2147483648") << none << 0;
    // The digits must be checked for overflow while they are converted, since no integer type
    // holds a number this long.
    QTest::newRow("port of many digits")
        << QByteArray("Bob") << entry("Bob", "1.2.3.4:" + QByteArray(5000, '9')) << none << 0;
    // The address has to be taken from behind the address key word. The first text in the entry
    // that looks like one is the callsign.
    QTest::newRow("callsign that looks like an address")
        << QByteArray("5.5.5.5:55") << entry("5.5.5.5:55", "1.2.3.4:5") << "1.2.3.4" << 5;
    // Name and address must stand on the same line.
    QTest::newRow("entry split over two lines")
        << QByteArray("Bob") << QByteArray("name = \"Bob\",\r\naddress = 1.2.3.4:5") << none << 0;
    // Line breaks are made alike in the callsign and in the body before they are compared, so CR
    // LF on one side equals LF on the other.
    QTest::newRow("callsign holding a line break, entry with a lone LF")
        << QByteArray("A\r\nB") << QByteArray("name = \"A\nB\", address = 1.2.3.4:5\n") << "1.2.3.4"
        << 5;
    // The explicit size keeps the NUL in the array. The entry after it must not be found.
    QTest::newRow("NUL ends the text")
        << QByteArray("Bob") << QByteArray("x\0", 2) + entry("Bob", "1.2.3.4:5") << none << 0;
    QTest::newRow("empty body") << QByteArray("Bob") << QByteArray() << none << 0;
    QTest::newRow("html body") << QByteArray("Bob")
                               << "<HTML><body>" + entry("Bob", "1.2.3.4:5") + "</body>"
                               << "1.2.3.4" << 5;
}

void TestMemberLookup::findsEntry()
{
    QFETCH(QByteArray, callsign);
    QFETCH(QByteArray, body);
    QFETCH(QString, address);
    QFETCH(int, port);

    LoopbackBasestation server;
    // The answer is tied to the channel with its query part, which is what the lookup has to ask
    // for.
    server.setResponse("/Lobby?opts=-D-R", Ok200 + body);
    const MemberAddress info =
        lookUpMemberAddress(callsign, "127.0.0.1", "/Lobby", 5000, server.port());
    QCOMPARE(info.address, address);
    QCOMPARE(info.port, port);
}

void TestMemberLookup::lineEndsDoNotMatter_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CR") << QByteArray("\r");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF CR") << QByteArray("\n\r");
}

void TestMemberLookup::lineEndsDoNotMatter()
{
    QFETCH(QByteArray, lineEnd);
    // The last line has no line end. With LF CR, a reader that takes the two characters singly
    // sees empty lines between the entries, which must do no harm.
    const QByteArray body = "members:" + lineEnd + "name = \"Ann\", address = 9.9.9.9:1" + lineEnd +
                            "name = \"Bob\", address = 1.2.3.4:5" + lineEnd + "end";
    // Goes straight to the parser, so the body needs no status line or header here.
    QCOMPARE(findMemberAddress(body, "Bob").address, QStringLiteral("1.2.3.4"));
    QCOMPARE(findMemberAddress(body, "Bob").port, 5);
    QCOMPARE(findMemberAddress(body, "Ann").address, QStringLiteral("9.9.9.9"));
}

void TestMemberLookup::failedExchangeGivesFallback_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("response");
    // The enum travels as an int and is cast back where the server is set up.
    QTest::addColumn<int>("behaviour");

    // A usable entry for Bob, put into most rows so that the fallback shows it was ignored and not
    // merely absent.
    const QByteArray found = entry("Bob", "1.2.3.4:5");
    QTest::newRow("status 404 with an entry in the body")
        << "127.0.0.1"
        << "HTTP/1.0 404 Not Found\r\n\r\n" + found << int(Behaviour::CloseAfterWriting);
    // The entry's own CR LF and the one added here form the blank line. Everything before it
    // counts as header, and the body is empty.
    QTest::newRow("entry only in the header part") << "127.0.0.1" << found + "\r\n"
                                                   << int(Behaviour::CloseAfterWriting);
    // The first line runs to 9000 bytes before its line end. The entry behind it must not be used.
    QTest::newRow("header line too long")
        << "127.0.0.1" << QByteArray(9000, 'x') + "\r\n\r\n" + found
        << int(Behaviour::CloseAfterWriting);
    // Names under .invalid are reserved and do not resolve, so this row needs no outside server.
    QTest::newRow("unresolvable host")
        << "no-such-host.invalid" << Ok200 + found << int(Behaviour::CloseAfterWriting);
    QTest::newRow("silent basestation")
        << "127.0.0.1" << QByteArray() << int(Behaviour::StaySilent);
    // The entry arrives, but the response is never complete. A partial answer must not be used.
    QTest::newRow("entry, then no end") << "127.0.0.1" << Ok200 + found << int(Behaviour::Endless);
}

void TestMemberLookup::failedExchangeGivesFallback()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, response);
    QFETCH(int, behaviour);

    LoopbackBasestation server;
    server.setDefaultResponse(response, Behaviour(behaviour));
    // The limit is 1000 here instead of 5000, because against a silent server the lookup ends only
    // by giving up.
    const MemberAddress info = lookUpMemberAddress("Bob", host, "/Lobby", 1000, server.port());
    QCOMPARE(info.address, QStringLiteral("0.0.0.0"));
    QCOMPARE(info.port, 0);
}

void TestMemberLookup::unusableChannelTextSendsNothing_data()
{
    QTest::addColumn<QByteArray>("channel");
    QTest::newRow("no leading slash") << QByteArray("Lobby");
    QTest::newRow("empty") << QByteArray();
    // Put into the request line as it is, this text would end that line and add a header of its
    // own.
    QTest::newRow("CR LF") << QByteArray("/Lobby\r\nX-Injected: 1");
    // The size of 7 counts the NUL and the two letters after it. Without it the array would end at
    // /Lob, a usable channel.
    QTest::newRow("NUL") << QByteArray("/Lob\0by", 7);
}

void TestMemberLookup::unusableChannelTextSendsNothing()
{
    QFETCH(QByteArray, channel);
    LoopbackBasestation server;
    // The server is ready with a good answer, so the fallback can only come from the lookup
    // refusing the channel.
    server.setDefaultResponse(Ok200 + entry("Bob", "1.2.3.4:5"));
    const MemberAddress info =
        lookUpMemberAddress("Bob", "127.0.0.1", channel, 5000, server.port());
    QCOMPARE(info.address, QStringLiteral("0.0.0.0"));
    QCOMPARE(info.port, 0);
    // The refusal must come before connecting, not after an empty or shortened request.
    QCOMPARE(server.connectionCount(), 0);
}

void TestMemberLookup::lookupsRunOnSeveralThreads()
{
    LoopbackBasestation server;
    QByteArray body = Ok200;
    for (int i = 0; i < 8; ++i)
        body += entry("m" + QByteArray::number(i),
                      "10.0.0." + QByteArray::number(i) + ":" + QByteArray::number(1000 + i));
    server.setDefaultResponse(body);
    // Given its full size before the threads start. Each thread writes its own element and the
    // vector does not grow, so no lock is needed.
    std::vector<MemberAddress> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. The results and the server are captured by reference and must outlive the threads.
        threads.emplace_back([&results, &server, i] {
            // Half of them resolve a name, which waits in a local event loop of the thread.
            const QString host = i % 2 ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1");
            results[i] = lookUpMemberAddress("m" + QByteArray::number(i), host, "/Lobby", 5000,
                                             server.port());
        });
    }
    // Joining comes before the results are read and before the server is destroyed; a thread still
    // joinable at its destruction would end the program.
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(results[i].address, "10.0.0." + QString::number(i));
        QCOMPARE(results[i].port, 1000 + i);
    }
}

QTEST_GUILESS_MAIN(TestMemberLookup)
#include "tst_memberlookup.moc"
