// SPDX-License-Identifier: GPL-3.0-or-later
#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

#include "core/basestation/HttpExchange.h"
#include "core/basestation/HttpResponseReader.h"
#include "tests/support/LoopbackBasestation.h"

using Behaviour = LoopbackBasestation::Behaviour;
using Lines = QList<QByteArray>;

namespace {

// Stands in for a connection: the bytes arrive in pieces of chunkSize, and finish() at the end
// plays the part of the close. The last piece is cut to what is left, so 10 bytes in chunks of 7
// arrive as 7 and 3. Empty input skips the loop and goes straight to finish(). chunkSize must be
// above zero, or the loop would not advance. Pieces are fed even after the reader is at its end,
// so the tests also cover bytes that come too late.
void feedInChunks(HttpResponseReader &reader, const QByteArray &bytes, qsizetype chunkSize)
{
    for (qsizetype at = 0; at < bytes.size(); at += chunkSize)
        reader.feed(QByteArrayView(bytes).sliced(at, qMin(chunkSize, bytes.size() - at)));
    reader.finish();
}

// Port 0 lets the system choose a free port. The probe stops listening when it goes out of scope
// on return, which leaves the number free for the caller.
quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, once for each row of the _data
// slot of the same name. Each test makes its own reader or server, so no state passes from one to
// the next.
class TestHttpExchange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The reader tests feed HttpResponseReader directly, without a socket.
    void readerCutsResponses_data();
    void readerCutsResponses();
    void readerLimitsLineLength_data();
    void readerLimitsLineLength();
    void readerLimitsHeaderPart_data();
    void readerLimitsHeaderPart();
    void readerLimitsBody();
    void readerStopsAtZeroContentLength();

    // From here on the tests run against a LoopbackBasestation on this machine, nearly all of them
    // through httpGet.
    void sendsExactRequest_data();
    void sendsExactRequest();
    void readsResponses_data();
    void readsResponses();
    void zeroContentLengthEndsWithoutClose();
    void trickledResponseIsRead();
    void largeBodyIsReadWhole();
    void redirectIsNotFollowed();
    void refusedConnectionFails();
    void unresolvableHostFails();
    void hostNameConnectsToFirstIpv4Address();
    void silentServerMeetsTimeLimit();
    void negativeTimeLimitEndsAtOnce();
    void stopRequestEndsTheExchange_data();
    void stopRequestEndsTheExchange();
    void endlessBodyMeetsSizeLimit();
    void sizeLimitFailureSaysWhichLimit_data();
    void sizeLimitFailureSaysWhichLimit();
    void controlCharacterSendsNothing_data();
    void controlCharacterSendsNothing();
    void fixtureListensOnGivenPort();
};

// These rows serve two tests: readerCutsResponses feeds them to the reader, and readsResponses
// sends them over a socket. Where ok is false, the lines and the body are expected to be empty, as
// a failed response hands out nothing of what was read.
void TestHttpExchange::readerCutsResponses_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QByteArray>("body");

    // A close before the first byte is an empty success, while a close after some lines but before
    // the empty line is a failure, as the last two rows show.
    QTest::newRow("nothing at all") << QByteArray() << true << Lines{} << QByteArray();
    QTest::newRow("only an empty line") << QByteArray("\r\n") << true << Lines{} << QByteArray();
    QTest::newRow("report lines without status line")
        << QByteArray("name: x\r\nchannels: 2\r\n\r\nafter") << true
        << Lines{"name: x", "channels: 2"} << QByteArray("after");
    QTest::newRow("LF line ends give the same lines")
        << QByteArray("name: x\nchannels: 2\n\nafter") << true << Lines{"name: x", "channels: 2"}
        << QByteArray("after");
    QTest::newRow("status line and field are the lines, report is the body")
        << QByteArray("HTTP/1.0 200 OK\r\nServer: b\r\n\r\nname: x\r\n") << true
        << Lines{"HTTP/1.0 200 OK", "Server: b"} << QByteArray("name: x\r\n");
    // Codes from 400 up fail and 399 still passes, so these rows and the two after them hold the
    // border from both sides.
    QTest::newRow("status 404 fails")
        << QByteArray("HTTP/1.0 404 Not Found\r\n\r\n") << false << Lines{} << QByteArray();
    QTest::newRow("status 400 fails")
        << QByteArray("HTTP/1.1 400 Bad\r\nx: y\r\n\r\nbody") << false << Lines{} << QByteArray();
    QTest::newRow("status 399 passes") << QByteArray("HTTP/1.1 399 Odd\r\n\r\n") << true
                                       << Lines{"HTTP/1.1 399 Odd"} << QByteArray();
    // "HTTP/1.0" with a space and three digits makes 12 characters, the shortest line that still
    // holds a whole status code. Nothing has to follow the code.
    QTest::newRow("status line of exactly twelve characters")
        << QByteArray("HTTP/1.0 200\r\n\r\n") << true << Lines{"HTTP/1.0 200"} << QByteArray();
    // A status line is looked for on every line of the header part, so a 500 on the second line
    // fails the response too.
    QTest::newRow("status line later in the header part")
        << QByteArray("a\r\nHTTP/1.0 500 Oops\r\n\r\n") << false << Lines{} << QByteArray();
    QTest::newRow("letters where the code stands fail")
        << QByteArray("HTTP/1.0 2x0 OK\r\n\r\n") << false << Lines{} << QByteArray();
    QTest::newRow("status line too short for a code fails")
        << QByteArray("HTTP/1.0\r\n\r\n") << false << Lines{} << QByteArray();
    QTest::newRow("other protocol versions are plain lines")
        << QByteArray("HTTP/2.0 500 x\r\n\r\n") << true << Lines{"HTTP/2.0 500 x"} << QByteArray();
    // A line that starts with the html tag, in any mix of cases, opens the body without an empty
    // line before it. The tag's own line belongs to the body.
    QTest::newRow("lower-case html first") << QByteArray("<html>\r\n<body>x</body>") << true
                                           << Lines{} << QByteArray("<html>\r\n<body>x</body>");
    QTest::newRow("mixed-case html after lines")
        << QByteArray("a\r\n<HtMl><head>\r\nrest") << true << Lines{"a"}
        << QByteArray("<HtMl><head>\r\nrest");
    // Fed byte by byte, this looks like the start of the tag for four bytes. The reader must not
    // decide before it has seen a fifth.
    QTest::newRow("short line that only begins the tag")
        << QByteArray("<HTM\r\n\r\n") << true << Lines{"<HTM"} << QByteArray();
    QTest::newRow("tag not at a line start")
        << QByteArray(" <HTML>\r\n\r\n") << true << Lines{" <HTML>"} << QByteArray();
    QTest::newRow("Content-Length 0 ends at the empty line")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nignored") << true
        << Lines{"HTTP/1.0 200 OK", "Content-Length: 0"} << QByteArray();
    // The field name is matched without regard to case, and the value is read as a number with the
    // spaces around it left out: "  00 " is zero. The line itself is kept as it came.
    QTest::newRow("content-length 0 in another case and spacing")
        << QByteArray("content-LENGTH :  00 \r\n\r\nignored") << true
        << Lines{"content-LENGTH :  00 "} << QByteArray();
    // Lengths other than zero do not cut the body: 5 is announced, and all 11 bytes of "hello
    // world" are kept.
    QTest::newRow("other Content-Length reads to the close")
        << QByteArray("Content-Length: 5\r\n\r\nhello world") << true << Lines{"Content-Length: 5"}
        << QByteArray("hello world");
    // One CR goes with the LF, and other CRs stay: "c", CR, CR, LF gives "c" with one CR left.
    QTest::newRow("only a CR before LF is removed")
        << QByteArray("a\rb\r\nc\r\r\n\r\n") << true << Lines{"a\rb", "c\r"} << QByteArray();
    // The explicit sizes keep the NUL, at which a plain literal would end. Of the 7 bytes the
    // first two are the empty line, and the other 5 are the body with its line ends untouched.
    QTest::newRow("body keeps binary bytes")
        << QByteArray("\r\n\0\xff\r\n\n", 7) << true << Lines{} << QByteArray("\0\xff\r\n\n", 5);
    QTest::newRow("close inside a line of the header part fails")
        << QByteArray("HTTP/1.0 200 OK\r\nServ") << false << Lines{} << QByteArray();
    QTest::newRow("close after lines without the empty line fails")
        << QByteArray("a\r\nb\r\n") << false << Lines{} << QByteArray();
}

// Every input is fed whole, byte by byte and in odd chunks: the result must not change.
void TestHttpExchange::readerCutsResponses()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(Lines, lines);
    QFETCH(QByteArray, body);

    // Chunks of one byte split every CR from its LF, and chunks of 7 cut lines at changing places.
    // The whole-input size is held at 1 or more because empty input would give a chunk size of
    // zero.
    for (qsizetype chunk : {qMax<qsizetype>(1, input.size()), qsizetype(1), qsizetype(7)}) {
        HttpResponseReader reader;
        feedInChunks(reader, input, chunk);
        QVERIFY(reader.atEnd());
        QCOMPARE(!reader.failed(), ok);
        QCOMPARE(reader.headerLines().toList(), lines);
        QCOMPARE(reader.body(), body);
    }
}

// The limit is 8192 bytes with the line end counted: 8190 bytes with CR LF and 8191 with LF just
// fit, and one byte more fails in both cases.
void TestHttpExchange::readerLimitsLineLength_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");

    QTest::newRow("8190 bytes and CR LF") << QByteArray(8190, 'a') + "\r\n" << true;
    QTest::newRow("8191 bytes and CR LF") << QByteArray(8191, 'a') + "\r\n" << false;
    QTest::newRow("8191 bytes and LF") << QByteArray(8191, 'a') + "\n" << true;
    QTest::newRow("8192 bytes and LF") << QByteArray(8192, 'a') + "\n" << false;
    QTest::newRow("html line is body, not limited") << "<HTML>" + QByteArray(100000, 'a') + "\r\n"
                                                    << true;
}

void TestHttpExchange::readerLimitsLineLength()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);

    // The input is the line and 5 more bytes. A first chunk of line.size() + 2 therefore stops
    // right before the line's LF: for a line of 8192 bytes the reader holds 8191 of them
    // unfinished, and the LF comes with the next chunk. Chunks of 1000 spread the long lines over
    // many calls.
    for (qsizetype chunk : {line.size() + 2, qsizetype(1000)}) {
        HttpResponseReader reader;
        // The short line in front shows that the length is counted anew for each line, and that
        // the html tag also opens the body after another line.
        feedInChunks(reader, "x\r\n" + line + "\r\n", chunk);
        QCOMPARE(!reader.failed(), ok);
        if (!ok)
            QCOMPARE(reader.failure(), HttpResponseReader::Failure::LineTooLong);
    }
}

void TestHttpExchange::readerLimitsHeaderPart_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qsizetype>("extraLines");
    QTest::addColumn<bool>("ok");

    // The lines are 8, 8 and 16 bytes long with their ends, so each length divides 16 MiB evenly.
    // That makes 2097152 or 1048576 lines at the limit.
    for (const QByteArray &line :
         {QByteArray("abcdefg\n"), QByteArray("abcdef\r\n"), QByteArray("member \"abcde\"\r\n")}) {
        // Row names show the line ends as letters, so that the LF and the CR LF rows can be told
        // apart in the output.
        const QByteArray shown = QByteArray(line).replace("\r", "CR").replace("\n", "LF");
        // The cast matters: Qt Test compares the type of each value with its column, and a plain 0
        // would be an int.
        QTest::addRow("%s lines up to 16 MiB", shown.constData()) << line << qsizetype(0) << true;
        QTest::addRow("%s lines, one past 16 MiB", shown.constData())
            << line << qsizetype(1) << false;
    }
}

// The limit counts the report's bytes with their line ends: a report of many short lines
// that stays within it is read whole.
void TestHttpExchange::readerLimitsHeaderPart()
{
    QFETCH(QByteArray, line);
    QFETCH(qsizetype, extraLines);
    QFETCH(bool, ok);

    // Without an even division the rows would stop short of the limit, and one extra line might
    // still fit.
    QCOMPARE(HttpResponseReader::MaxPartBytes % line.size(), 0);
    const qsizetype lineCount = HttpResponseReader::MaxPartBytes / line.size() + extraLines;
    // Feeding 65536 lines at a time keeps the number of calls low: 32 chunks of 8-byte lines or 16
    // chunks of 16-byte lines reach the limit exactly. The loop after it then has the one extra
    // line to feed, or nothing.
    const QByteArray chunk = line.repeated(64 * 1024);
    const qsizetype linesPerChunk = 64 * 1024;
    HttpResponseReader reader;
    qsizetype fed = 0;
    for (; fed + linesPerChunk <= lineCount && !reader.atEnd(); fed += linesPerChunk)
        reader.feed(chunk);
    for (; fed < lineCount && !reader.atEnd(); ++fed)
        reader.feed(line);
    // In the passing rows the header part is already full here, so the empty line that ends it
    // does not count against the limit. In the failing rows this call and finish() must leave the
    // recorded failure as it is.
    reader.feed("\r\nbody");
    reader.finish();

    QCOMPARE(!reader.failed(), ok);
    if (ok) {
        QCOMPARE(reader.headerLines().size(), lineCount);
        // Trimming takes off just the line end, as none of the lines begins or ends with a space.
        const QByteArray text = line.trimmed();
        qsizetype sameLines = 0;
        // Matches are counted and compared once at the end, instead of running a check for each of
        // up to two million lines.
        for (QByteArrayView headerLine : reader.headerLines())
            sameLines += headerLine == text;
        QCOMPARE(sameLines, lineCount);
        QCOMPARE(reader.body(), QByteArray("body"));
    } else {
        QCOMPARE(reader.failure(), HttpResponseReader::Failure::HeaderTooLarge);
        QVERIFY(reader.headerLines().isEmpty());
    }
}

void TestHttpExchange::readerLimitsBody()
{
    const QByteArray mebibyte(1024 * 1024, 'b');
    HttpResponseReader full;
    // An empty line at once gives an empty header part, so everything fed after it counts as body.
    full.feed("\r\n");
    for (int i = 0; i < 16; ++i)
        full.feed(mebibyte);
    full.finish();
    QVERIFY(!full.failed());
    QCOMPARE(full.body().size(), HttpResponseReader::MaxPartBytes);

    HttpResponseReader over;
    over.feed("\r\n");
    for (int i = 0; i < 16; ++i)
        over.feed(mebibyte);
    // One byte past 16 MiB fails during feed(), without waiting for finish(), and the body read so
    // far is given up. Memory thus stays bounded while a sender goes on.
    over.feed("b");
    QVERIFY(over.failed());
    QCOMPARE(over.failure(), HttpResponseReader::Failure::BodyTooLarge);
    QVERIFY(over.body().isEmpty());
}

// The end comes with the empty line and not with the Content-Length line, since more fields could
// still follow that one. finish() is not called: the reader knows by itself that it is done.
void TestHttpExchange::readerStopsAtZeroContentLength()
{
    HttpResponseReader reader;
    reader.feed("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n");
    QVERIFY(!reader.atEnd());
    reader.feed("\r\n");
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.failed());
}

void TestHttpExchange::sendsExactRequest_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QByteArray>("request");

    // The Host line carries no port, although the server listens on one of its own choice.
    QTest::newRow("status report with its agent")
        << QByteArray("/?opts=-L-R") << QByteArray("Mozilla/4.0 (compatible; Win32)")
        << QByteArray("GET /?opts=-L-R HTTP/1.0\r\n"
                      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                      "User-Agent: Mozilla/4.0 (compatible; Win32)\r\n"
                      "Host: 127.0.0.1\r\n"
                      "\r\n");
    // An empty agent is replaced by the default one. The space in the path goes out as it is, not
    // as %20.
    QTest::newRow("no agent gives the default, path unencoded")
        << QByteArray("/Big Room?opts=-D-R") << QByteArray()
        << QByteArray("GET /Big Room?opts=-D-R HTTP/1.0\r\n"
                      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                      "User-Agent: Mozilla/3.0 (compatible)\r\n"
                      "Host: 127.0.0.1\r\n"
                      "\r\n");
}

void TestHttpExchange::sendsExactRequest()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, agent);
    QFETCH(QByteArray, request);

    LoopbackBasestation server;
    const HttpResponse response = httpGet("127.0.0.1", path, agent, 5000, server.port());
    QVERIFY(response.ok);
    // Comparing the whole list also proves that there was one request and no second try.
    QCOMPARE(server.requests(), Lines{request});
}

void TestHttpExchange::readsResponses_data()
{
    // This call adds the columns as well as the rows, so it must come before the extra row.
    readerCutsResponses_data();
    QTest::newRow("line over 8192 bytes fails")
        << "HTTP/1.0 200 OK\r\n" + QByteArray(9000, 'x') + "\r\n\r\n"
        << false << Lines{} << QByteArray();
}

void TestHttpExchange::readsResponses()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(Lines, lines);
    QFETCH(QByteArray, body);

    LoopbackBasestation server;
    server.setResponse("/?opts=-L-R", input);
    const HttpResponse response = httpGet("127.0.0.1", "/?opts=-L-R", {}, 5000, server.port());
    QCOMPARE(response.ok, ok);
    QCOMPARE(response.headerLines.toList(), lines);
    QCOMPARE(response.body, body);
    // The address is checked for the failing rows too: it is filled in whether or not the answer
    // could be used.
    QCOMPARE(response.serverAddress, QStringLiteral("127.0.0.1"));
}

void TestHttpExchange::zeroContentLengthEndsWithoutClose()
{
    LoopbackBasestation server;
    server.setDefaultResponse("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n",
                              Behaviour::WriteAndStayOpen);
    // Had it waited for the close, the time limit would have failed it.
    const HttpResponse response = httpGet("127.0.0.1", "/", {}, 3000, server.port());
    QVERIFY(response.ok);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(response.headerLines.toList(), (Lines{"HTTP/1.0 200 OK", "Content-Length: 0"}));
}

void TestHttpExchange::trickledResponseIsRead()
{
    LoopbackBasestation server;
    // At one byte every 5 ms the 29 bytes take about 150 ms, far inside the time limit. The reply
    // has no Content-Length, so the exchange ends when the server closes.
    server.setTrickleInterval(5);
    server.setDefaultResponse("HTTP/1.0 200 OK\r\n\r\nname = \"x\"", Behaviour::Trickle);
    const HttpResponse response = httpGet("127.0.0.1", "/", {}, 5000, server.port());
    QVERIFY(response.ok);
    QCOMPARE(response.headerLines.toList(), Lines{"HTTP/1.0 200 OK"});
    QCOMPARE(response.body, QByteArray("name = \"x\""));
}

void TestHttpExchange::largeBodyIsReadWhole()
{
    // The odd 17 bytes keep the size from being a multiple of a usual buffer size.
    QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 % 251);
    LoopbackBasestation server;
    server.setDefaultResponse("HTTP/1.0 200 OK\r\n\r\n" + body);
    const HttpResponse response = httpGet("127.0.0.1", "/", {}, 5000, server.port());
    QVERIFY(response.ok);
    QCOMPARE(response.body.size(), body.size());
    QVERIFY(response.body == body);
}

void TestHttpExchange::redirectIsNotFollowed()
{
    LoopbackBasestation server;
    server.setResponse("/old", "HTTP/1.0 302 Found\r\nLocation: /new\r\n\r\n");
    server.setResponse("/new", "HTTP/1.0 200 OK\r\n\r\nnew");
    const HttpResponse response = httpGet("127.0.0.1", "/old", {}, 5000, server.port());
    // A 302 is below 400 and so counts as success, with the Location line handed over like any
    // other. The single connection proves that /new was not fetched.
    QVERIFY(response.ok);
    QCOMPARE(response.headerLines.toList(), (Lines{"HTTP/1.0 302 Found", "Location: /new"}));
    QCOMPARE(server.connectionCount(), 1);
}

void TestHttpExchange::refusedConnectionFails()
{
    const HttpResponse response = httpGet("127.0.0.1", "/", {}, 5000, unusedPort());
    QVERIFY(!response.ok);
    QVERIFY(response.headerLines.isEmpty());
    // The address is known from before the connection attempt, so it is reported although nothing
    // answered.
    QCOMPARE(response.serverAddress, QStringLiteral("127.0.0.1"));
}

void TestHttpExchange::unresolvableHostFails()
{
    LoopbackBasestation server;
    // The .invalid ending is reserved and does not resolve. No address is found, so serverAddress
    // stays empty, unlike after a refused connection.
    const HttpResponse response = httpGet("no-such-host.invalid", "/", {}, 5000, server.port());
    QVERIFY(!response.ok);
    QVERIFY(response.serverAddress.isEmpty());
    QCOMPARE(server.connectionCount(), 0);
}

void TestHttpExchange::hostNameConnectsToFirstIpv4Address()
{
    // localhost resolves to ::1 first on a standard hosts file; the fixture listens on IPv4 only.
    LoopbackBasestation server;
    server.setDefaultResponse("a\r\n\r\n");
    const HttpResponse response = httpGet("localhost", "/", {}, 5000, server.port());
    QVERIFY(response.ok);
    QCOMPARE(response.headerLines.toList(), Lines{"a"});
    QCOMPARE(response.serverAddress, QStringLiteral("127.0.0.1"));
    // The Host line keeps the name as it was given, not the address found for it. value(0) gives
    // an empty array if no request came, so the check fails instead of reading past the list.
    QVERIFY(server.requests().value(0).contains("\r\nHost: localhost\r\n"));
}

// Silence on an open connection is a failure, while a server that closes without a byte gives an
// empty success. The extra second allows for a slow machine.
void TestHttpExchange::silentServerMeetsTimeLimit()
{
    LoopbackBasestation server;
    server.setDefaultResponse({}, Behaviour::StaySilent);
    QElapsedTimer clock;
    clock.start();
    const HttpResponse response = httpGet("127.0.0.1", "/", {}, 1000, server.port());
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!response.ok);
    QCOMPARE(response.serverAddress, QStringLiteral("127.0.0.1"));
}

// In Qt's own waiting functions -1 means no time limit. Here a negative limit means that the time
// is already used up, so it must not reach such a function unchanged.
void TestHttpExchange::negativeTimeLimitEndsAtOnce()
{
    LoopbackBasestation server;
    server.setDefaultResponse({}, Behaviour::StaySilent);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!httpGet("127.0.0.1", "/", {}, -1, server.port()).ok);
    QVERIFY(clock.elapsed() < 1000);
}

void TestHttpExchange::stopRequestEndsTheExchange_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<bool>("stopAtOnce");
    QTest::newRow("silent basestation") << int(Behaviour::StaySilent) << false;
    // The answer has no empty line and the connection stays open, so the header part never ends by
    // itself.
    QTest::newRow("answer that never ends") << int(Behaviour::WriteAndStayOpen) << false;
    QTest::newRow("answer trickling in") << int(Behaviour::Trickle) << false;
    QTest::newRow("stop asked before the exchange") << int(Behaviour::StaySilent) << true;
}

// Asked to stop once the basestation has the request, an exchange with a long time limit ends
// as failed long before that limit.
void TestHttpExchange::stopRequestEndsTheExchange()
{
    QFETCH(int, behaviour);
    QFETCH(bool, stopAtOnce);
    LoopbackBasestation server;
    server.setDefaultResponse("channel \"/Lobby\"\r\nmembercount 0\r\n", Behaviour(behaviour));
    constexpr int LongLimitMs = 60000;
    QElapsedTimer clock;
    clock.start();
    // The callback turns true once the server has recorded a request, or on its first call when
    // stopAtOnce is set. It may hold the local variables by reference because httpGet returns
    // before they go out of scope.
    const HttpResponse response = httpGet("127.0.0.1", "/", {}, LongLimitMs, server.port(), [&] {
        return stopAtOnce || !server.requests().isEmpty();
    });
    // Half of the long limit leaves 30 seconds for a slow machine and still proves that the stop
    // request, not the time limit, ended the exchange.
    QVERIFY(clock.elapsed() < LongLimitMs / 2);
    QVERIFY(!response.ok);
}

// The header part is complete and its status is good, so the failure must come from the body. What
// had arrived of it is not handed out. The next test checks which limit is named.
void TestHttpExchange::endlessBodyMeetsSizeLimit()
{
    LoopbackBasestation server;
    server.setDefaultResponse("HTTP/1.0 200 OK\r\n\r\n", Behaviour::Endless);
    const HttpResponse response = httpGet("127.0.0.1", "/", {}, 10000, server.port());
    QVERIFY(!response.ok);
    QVERIFY(response.body.isEmpty());
}

// A plain literal is stored as a QString by Qt Test, which fits the failure column.
void TestHttpExchange::sizeLimitFailureSaysWhichLimit_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<QString>("failure");
    QTest::newRow("header line over 8 KiB")
        << "HTTP/1.0 200 OK\r\nX: " + QByteArray(9000, 'x') + "\r\n\r\n"
        << false << "a line is longer than 8 KiB";
    QTest::newRow("body over 16 MiB")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << true << "the report is larger than 16 MiB";
    // Nothing is too large here, so the text must not blame a size.
    QTest::newRow("a format error is not a limit")
        << QByteArray("HTTP/1.0 2x0 OK\r\n\r\n") << false << "the answer was not understood";
}

void TestHttpExchange::sizeLimitFailureSaysWhichLimit()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, endless);
    QFETCH(QString, failure);
    LoopbackBasestation server;
    server.setDefaultResponse(head, endless ? Behaviour::Endless : Behaviour::CloseAfterWriting);
    const HttpResponse response = httpGet("127.0.0.1", "/", {}, 10000, server.port());
    QVERIFY(!response.ok);
    QCOMPARE(response.failure, failure);
}

// Host, path and agent all go into the request text, where a line end would start a header line of
// its own. Tab and NUL are refused as well, not just line ends.
void TestHttpExchange::controlCharacterSendsNothing_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("agent");

    QTest::newRow("CR LF in the path")
        << "127.0.0.1" << QByteArray("/a\r\nX-Injected: 1\r\n?opts=-D-R") << QByteArray();
    QTest::newRow("LF in the path") << "127.0.0.1" << QByteArray("/a\nb") << QByteArray();
    // The size of 4 keeps the NUL and the "b" after it. Without it the path would be "/a", which
    // is allowed.
    QTest::newRow("NUL in the path") << "127.0.0.1" << QByteArray("/a\0b", 4) << QByteArray();
    QTest::newRow("tab in the path") << "127.0.0.1" << QByteArray("/a\tb") << QByteArray();
    QTest::newRow("CR LF in the host") << "127.0.0.1\r\nX: y" << QByteArray("/") << QByteArray();
    QTest::newRow("CR LF in the agent") << "127.0.0.1" << QByteArray("/") << QByteArray("a\r\nb");
}

void TestHttpExchange::controlCharacterSendsNothing()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, agent);

    LoopbackBasestation server;
    // The server would answer well, so a request that was sent after all would come back as ok and
    // fail the test.
    server.setDefaultResponse("a\r\n\r\n");
    const HttpResponse response = httpGet(host, path, agent, 5000, server.port());
    QVERIFY(!response.ok);
    // No connection at all means that the text is checked before connecting, not merely before
    // writing.
    QCOMPARE(server.connectionCount(), 0);
}

// Tests the fixture and not the client: given a port, it must listen on that one instead of
// choosing its own.
void TestHttpExchange::fixtureListensOnGivenPort()
{
    const quint16 port = unusedPort();
    LoopbackBasestation server(port);
    QVERIFY(server.isListening());
    QCOMPARE(server.port(), port);
    server.setDefaultResponse("a\r\n\r\n");
    QVERIFY(httpGet("127.0.0.1", "/", {}, 5000, port).ok);
}

// A main without a GUI application lets the tests run where there is no display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_httpexchange.moc"
