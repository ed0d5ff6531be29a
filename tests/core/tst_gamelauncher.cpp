// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "core/launch/GameLauncher.h"
#include "core/launch/WindowsCommandLine.h"
#include "core/settings/GameList.h"
#include "tests/support/RecordingProgram.h"

// Follows a launch from the game's settings to the arguments the program receives: building the
// command line, splitting it by the Windows rules, and starting the program. Tests that start
// something put a RecordingProgram in the temporary folder and compare the arguments it reports,
// so they cover the real start of a process. A slot ending in _data supplies the rows for the slot
// of the same name without that ending.
class TestGameLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void buildsCommandLine_data();
    void buildsCommandLine();
    void setsButtons_data();
    void setsButtons();

    void splitsArgumentsAsWindowsDoes_data();
    void splitsArgumentsAsWindowsDoes();
    void startsProgramWithItsArguments_data();
    void startsProgramWithItsArguments();
    void gameReceivesEmptyPassword();
    void neverRunsAShell_data();
    void neverRunsAShell();
    void reportsWhatCannotStart_data();
    void reportsWhatCannotStart();
    void findsProgramOnPath();

    void launchesSelectedGame();
    void launchesNothingWithoutAGame_data();
    void launchesNothingWithoutAGame();
    void launchesFromSettings_data();
    void launchesFromSettings();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The PATH from before the test, which cleanup() puts back.
    QByteArray m_savedPath;
};

void TestGameLauncher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() keeps the test function from running, so the tests can rely on the
    // folder.
    QVERIFY(m_dir->isValid());
    m_savedPath = qgetenv("PATH");
}

void TestGameLauncher::cleanup()
{
    // Restoring happens here and not at the end of the test that changes PATH, because a failed
    // QVERIFY returns from that test early.
    qputenv("PATH", m_savedPath);
    m_dir.reset();
}

void TestGameLauncher::buildsCommandLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("additional");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");

    const QString address = QStringLiteral("192.0.2.7");
    // Command, options and additional parameters are joined by single blanks in that order, and %1
    // becomes the address.
    QTest::newRow("options with %1, no additional parameters")
        << "game.exe"
        << "-connect %1"
        << "" << address << "game.exe -connect 192.0.2.7";
    // The address appears nowhere in the result: without a %1 it is not appended.
    QTest::newRow("no options, additional parameters")
        << "game.exe"
        << ""
        << "-window" << address << "game.exe -window";
    QTest::newRow("%1 in the additional parameters")
        << "game.exe"
        << ""
        << "+connect %1" << address << "game.exe +connect 192.0.2.7";
    QTest::newRow("%1 in options and additional parameters")
        << "game"
        << "-connect %1"
        << "-peer %1" << address << "game -connect 192.0.2.7 -peer 192.0.2.7";
    QTest::newRow("several %1") << "game"
                                << "%1:%1 %1"
                                << "" << address << "game 192.0.2.7:192.0.2.7 192.0.2.7";
    QTest::newRow("%1 in a command with nothing appended")
        << "game +connect %1"
        << ""
        << "" << address << "game +connect 192.0.2.7";
    QTest::newRow("%10 is %1 and a zero") << "game"
                                          << "-p %10"
                                          << "" << address << "game -p 192.0.2.70";
    // The address itself contains %1 here. Replacing must be a single pass, since searching the
    // inserted text again would change the result or never end.
    QTest::newRow("inserted text not searched again") << "game"
                                                      << "%1"
                                                      << ""
                                                      << "%1x%1"
                                                      << "game %1x%1";
    // With both options and additional parameters empty the command is passed on untouched, its
    // outer blanks included.
    QTest::newRow("blanks around the command kept when nothing is appended")
        << "  game.exe  "
        << ""
        << "" << address << "  game.exe  ";
    // The trimming follows the joining. The two blanks after the command and the one that joins
    // make three before "-x", and only the leading two are removed.
    QTest::newRow("blanks around the command with options: only the ends trimmed")
        << "  game.exe  "
        << "-x"
        << "" << address << "game.exe   -x";
    // The tab at the start and the \x01 at the end go, while the newline, now in the middle,
    // stays. QString::trimmed() would leave \x01 in place, as it is not white space.
    QTest::newRow("control characters trimmed at the ends") << "\tgame\n"
                                                            << "-x\x01"
                                                            << "" << address << "game\n -x";
    QTest::newRow("options of blanks only") << "game"
                                            << "   "
                                            << "" << address << "game";
    QTest::newRow("additional parameters of blanks only") << "game"
                                                          << "-x"
                                                          << " \t " << address << "game -x";
    QTest::newRow("empty command with options") << ""
                                                << "-x %1"
                                                << "" << address << "-x 192.0.2.7";
    QTest::newRow("failed lookup's address inserted") << "game"
                                                      << "-connect %1"
                                                      << ""
                                                      << "0.0.0.0"
                                                      << "game -connect 0.0.0.0";
}

void TestGameLauncher::buildsCommandLine()
{
    QFETCH(QString, command);
    QFETCH(QString, options);
    QFETCH(QString, additional);
    QFETCH(QString, address);
    QFETCH(QString, expected);

    QCOMPARE(buildGameCommandLine(command, options, additional, address), expected);
}

void TestGameLauncher::setsButtons_data()
{
    QTest::addColumn<QStringList>("joinCommands");
    QTest::addColumn<QStringList>("hostCommands");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("decided");
    QTest::addColumn<bool>("joinEnabled");
    QTest::addColumn<bool>("hostEnabled");

    const QString address = QStringLiteral("192.0.2.7");
    QTest::newRow("both commands")
        << QStringList{"join"} << QStringList{"host"} << 0 << address << true << true << true;
    // The exact word "null" as a command means that the game has none, and its button goes off.
    QTest::newRow("join command null")
        << QStringList{"null"} << QStringList{"host"} << 0 << address << true << false << true;
    QTest::newRow("NULL in capitals is a command")
        << QStringList{"NULL"} << QStringList{"null"} << 0 << address << true << true << false;
    // The comparison with "null" does not trim, so a blank on either side makes it an ordinary
    // command.
    QTest::newRow("null after a blank is a command")
        << QStringList{" null"} << QStringList{"null "} << 0 << address << true << true << true;
    QTest::newRow("empty host command with a join command")
        << QStringList{"join"} << QStringList{""} << 0 << address << true << true << false;
    QTest::newRow("empty join command with a host command")
        << QStringList{""} << QStringList{"host"} << 0 << address << true << false << true;
    // Index 1 picks the second entry of both lists: "null" turns join off and "host" turns host
    // on.
    QTest::newRow("second game") << QStringList{"join", "null"} << QStringList{"", "host"} << 1
                                 << address << true << false << true;
    // No decision means an empty optional, which leaves the buttons as they were. The two last
    // columns are not compared in such a row.
    QTest::newRow("failed lookup keeps the buttons")
        << QStringList{"join"} << QStringList{"host"} << 0 << "0.0.0.0" << false << false << false;
    QTest::newRow("no member keeps the buttons")
        << QStringList{"join"} << QStringList{"host"} << 0 << "" << false << false << false;
    QTest::newRow("address with a blank is an address")
        << QStringList{"join"} << QStringList{"host"} << 0 << "0.0.0.0 " << true << true << true;
    // value() gives an empty string for an index outside the list, so both commands are empty and
    // both buttons go off. The address is good, so this is still a decision.
    QTest::newRow("no game selected")
        << QStringList{"join"} << QStringList{"host"} << -1 << address << true << false << false;
    QTest::newRow("index past the list")
        << QStringList{"join"} << QStringList{"host"} << 1 << address << true << false << false;
}

void TestGameLauncher::setsButtons()
{
    QFETCH(QStringList, joinCommands);
    QFETCH(QStringList, hostCommands);
    QFETCH(int, index);
    QFETCH(QString, address);
    QFETCH(bool, decided);
    QFETCH(bool, joinEnabled);
    QFETCH(bool, hostEnabled);

    // What the game box hands over for the index: no game, or one past the list, is empty.
    const Game game{{}, joinCommands.value(index), {}, hostCommands.value(index), {}};
    // The second and fourth fields of the game are the join and host commands. Names and options
    // are left empty, as these rows do not vary them.
    const auto states = gameButtonStatesFor(game, address);
    QCOMPARE(states.has_value(), decided);
    if (decided) {
        QCOMPARE(states->joinEnabled, joinEnabled);
        QCOMPARE(states->hostEnabled, hostEnabled);
    }
}

void TestGameLauncher::splitsArgumentsAsWindowsDoes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    // Command lines with the arguments a Windows C runtime gave main() for them.
    QFile file(QStringLiteral(TARNBY_TEST_DATA_DIR "/windows-command-lines.jsonl"));
    // Each line of the file is a JSON object with the command line under "line" and the expected
    // arguments under "crt".
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray text = file.readLine().trimmed();
        // Blank lines are counted too, so the number in a row's name is the line number in the
        // file.
        ++number;
        if (text.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonObject record = QJsonDocument::fromJson(text, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QStringList expected;
        for (const QJsonValue &argument : record.value(QLatin1String("crt")).toArray())
            expected += argument.toString();
        const QString line = record.value(QLatin1String("line")).toString();
        QTest::addRow("%d: %s", number, qPrintable(line)) << line << expected;
    }
    // An empty file would add no rows and so check nothing, which must not pass unnoticed.
    QVERIFY(number > 0);
}

void TestGameLauncher::splitsArgumentsAsWindowsDoes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);

    QCOMPARE(splitWindowsArguments(line), expected);
}

void TestGameLauncher::startsProgramWithItsArguments_data()
{
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("expected");

    // "{}" stands for the program's path.
    QTest::newRow("plain") << "game"
                           << "{} -connect 192.0.2.7" << QStringList{"-connect", "192.0.2.7"};
    QTest::newRow("no arguments") << "game"
                                  << "{}" << QStringList{};
    // The two blanks before "-y" separate once and make no empty argument. The path needs its
    // quotes stripped before the program can be found.
    QTest::newRow("quoted path with blanks") << "my games/the game"
                                             << "\"{}\" -x  -y" << QStringList{"-x", "-y"};
    // The settings dialog's file chooser stores a chosen path as it is, unquoted.
    QTest::newRow("unquoted path with blanks")
        << "my games/the game"
        << "{} -connect 192.0.2.7" << QStringList{"-connect", "192.0.2.7"};
    QTest::newRow("unquoted path with blanks, no arguments") << "my games/the game"
                                                             << "{}" << QStringList{};
    QTest::newRow("quoted argument") << "game"
                                     << "{} -name \"Big Bob\"" << QStringList{"-name", "Big Bob"};
    // Two quotes with nothing between them are an argument of their own and must not be dropped
    // like a run of blanks, or the arguments after them would move up one place.
    QTest::newRow("empty quotes are an empty argument") << "game"
                                                        << "{} \"\" -x" << QStringList{"", "-x"};
    QTest::newRow("empty argument last") << "game"
                                         << "{} -x \"\"" << QStringList{"-x", ""};
    QTest::newRow("empty argument after a quoted path with blanks")
        << "my games/the game"
        << "\"{}\" -password \"\" -name bob" << QStringList{"-password", "", "-name", "bob"};
    QTest::newRow("empty argument after an unquoted path with blanks")
        << "my games/the game"
        << "{} \"\" -x" << QStringList{"", "-x"};
    // Without the C++ escapes the tail reads -dir "C:\Games\\" -say \"hi\". The doubled backslash
    // before the closing quote gives one backslash and ends the quoting, a backslash with a single
    // quote gives a literal quote, and the backslash before "Games" stays as it is.
    QTest::newRow("backslashes before quotes")
        << "game"
        << "{} -dir \"C:\\Games\\\\\" -say \\\"hi\\\""
        << QStringList{"-dir", "C:\\Games\\", "-say", "\"hi\""};
    // Quotes in the middle of a word switch quoting on and off without splitting it, so the blank
    // in "Big Bob" is kept and a""b becomes ab.
    QTest::newRow("quotes inside a word")
        << "game"
        << "{} -name=\"Big Bob\" a\"\"b" << QStringList{"-name=Big Bob", "ab"};
    QTest::newRow("tab separates") << "game"
                                   << "{}\t-x\t\t-y" << QStringList{"-x", "-y"};
    // No closing quote follows, so the rest of the line is one argument and keeps both blanks
    // before "-x".
    QTest::newRow("unbalanced quote runs to the end")
        << "game"
        << "{} \"-name Bob  -x" << QStringList{"-name Bob  -x"};
}

void TestGameLauncher::startsProgramWithItsArguments()
{
    QFETCH(QString, programName);
    QFETCH(QString, commandLine);
    QFETCH(QStringList, expected);

    RecordingProgram game(m_dir->filePath(programName));
    QVERIFY(game.isValid());
    // replace() changes the fetched copy in place and returns it, so the line that is started
    // holds the real path of the recording program.
    QVERIFY(startGameProgram(commandLine.replace(QLatin1String("{}"), game.path())));
    const auto arguments = game.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, expected);
}

void TestGameLauncher::gameReceivesEmptyPassword()
{
    RecordingProgram game(m_dir->filePath(QStringLiteral("game")));
    QVERIFY(game.isValid());

    // This goes through the whole join path, not just the splitting: the empty quotes have to
    // survive the building of the line as well. The %1 after -name shows that the address still
    // lands in its own argument.
    QVERIFY(launchJoinCommand(
        Game{QStringLiteral("G"), game.path(), QStringLiteral("-password \"\" -name %1"), {}, {}},
        {}, QStringLiteral("192.0.2.7")));
    const auto arguments = game.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, (QStringList{"-password", "", "-name", "192.0.2.7"}));
}

void TestGameLauncher::neverRunsAShell_data()
{
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QStringList>("expected");

    // "{}" stands for a file that a shell would create.
    QTest::newRow("command separator") << "; touch {}" << QStringList{";", "touch", "{}"};
    // Each of these tails would make a shell create the file. Split by the Windows rules they are
    // plain words, which the game must receive as they stand.
    QTest::newRow("redirection") << "> {}" << QStringList{">", "{}"};
    // The double quotes hold the blank together and are then removed, giving one argument. In a
    // shell they would not stop the substitution.
    QTest::newRow("command substitution") << "\"$(touch {})\"" << QStringList{"$(touch {})"};
    QTest::newRow("backquotes") << "`touch {}`" << QStringList{"`touch", "{}`"};
    QTest::newRow("pipe") << "| tee {}" << QStringList{"|", "tee", "{}"};
}

void TestGameLauncher::neverRunsAShell()
{
    QFETCH(QString, tail);
    QFETCH(QStringList, expected);

    const QString victim = m_dir->filePath(QStringLiteral("victim"));
    // The same path goes into the line and into the expected arguments, so that the two can be
    // compared word for word.
    tail.replace(QLatin1String("{}"), victim);
    expected.replaceInStrings(QLatin1String("{}"), victim);

    RecordingProgram game(m_dir->filePath(QStringLiteral("game")));
    QVERIFY(game.isValid());
    QVERIFY(startGameProgram(game.path() + QLatin1Char(' ') + tail));
    // Waiting for the arguments shows that the program really ran, which gives the missing file
    // below its meaning.
    const auto arguments = game.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, expected);
    QVERIFY(!QFileInfo::exists(victim));
}

void TestGameLauncher::reportsWhatCannotStart_data()
{
    QTest::addColumn<QString>("commandLine");

    // "{}" stands for the test's folder.
    QTest::newRow("empty command line") << "";
    QTest::newRow("blanks only") << "  \t ";
    // The line is not empty, but its first word is, so there is an argument and no program to
    // start.
    QTest::newRow("empty program word") << "\"\" -x";
    QTest::newRow("missing program") << "{}/missing -connect 192.0.2.7";
    QTest::newRow("file that is not executable") << "{}/plain.txt";
    // A folder usually has its execute permission set, so checking the permission alone would not
    // turn it down.
    QTest::newRow("folder") << "{}";
    // The path could be split at the blank in "my games", but neither "{}/my" nor "{}/my
    // games/gone" names a file.
    QTest::newRow("unquoted path with blanks naming no file") << "{}/my games/gone -x";
    // A name without a slash is looked up on PATH, so this covers a search that finds nothing.
    QTest::newRow("missing name on the path") << "tarnby-no-such-game";
}

void TestGameLauncher::reportsWhatCannotStart()
{
    QFETCH(QString, commandLine);

    QFile plain(m_dir->filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    // Run as a script, this text would create "plain.txt.ran" beside itself, which is the trace
    // looked for at the end.
    plain.write("#!/bin/sh\ntouch \"$0.ran\"\n");
    plain.close();
    // A real file beside the missing one must not be started in its place.
    RecordingProgram game(m_dir->filePath(QStringLiteral("my games/game")));
    QVERIFY(game.isValid());

    QVERIFY(!startGameProgram(commandLine.replace(QLatin1String("{}"), m_dir->path())));
    // A false return alone is not enough: nothing may have been started on the way to it either.
    QVERIFY(!game.hasRun(200));
    QVERIFY(!QFileInfo::exists(plain.fileName() + QStringLiteral(".ran")));
}

void TestGameLauncher::findsProgramOnPath()
{
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    RecordingProgram game(bin + QStringLiteral("/tarnby-test-game"));
    QVERIFY(game.isValid());
    // PATH now holds this one folder, so the bare name can be found there and nowhere else.
    // cleanup() brings the old value back.
    qputenv("PATH", QFile::encodeName(bin));

    QVERIFY(startGameProgram(QStringLiteral("tarnby-test-game +connect 192.0.2.7")));
    const auto arguments = game.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, (QStringList{"+connect", "192.0.2.7"}));
}

void TestGameLauncher::launchesSelectedGame()
{
    RecordingProgram first(m_dir->filePath(QStringLiteral("first")));
    RecordingProgram second(m_dir->filePath(QStringLiteral("second game")));
    QVERIFY(first.isValid() && second.isValid());
    // The second path contains a blank and is stored in quotes, as a user may type it.
    const QStringList commands{first.path(), QLatin1Char('"') + second.path() + QLatin1Char('"')};
    const QStringList options{"-a", "-connect %1"};

    GameList games;
    for (int i = 0; i < commands.size(); ++i)
        games.append(Game{QString::number(i), commands.at(i), options.at(i), {}, {}});
    QVERIFY(launchJoinCommand(games.at(1), QStringLiteral("-window"), QStringLiteral("192.0.2.7")));
    const auto arguments = second.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, (QStringList{"-connect", "192.0.2.7", "-window"}));
    // Asked after the second game has reported its arguments, so a wrongly started first game has
    // had time to show itself.
    QVERIFY(!first.hasRun());
}

void TestGameLauncher::launchesNothingWithoutAGame_data()
{
    QTest::addColumn<int>("index");

    // The list holds one game, so index 0 is the valid one, and -1 and 1 lie just outside it on
    // either side.
    QTest::newRow("no game selected") << -1;
    QTest::newRow("index past the list") << 1;
}

void TestGameLauncher::launchesNothingWithoutAGame()
{
    QFETCH(int, index);

    RecordingProgram game(m_dir->filePath(QStringLiteral("game")));
    QVERIFY(game.isValid());
    GameList games;
    games.append(Game{QStringLiteral("G"), game.path(), {}, {}, {}});
    // Asking the list for a game it does not have must give one that cannot be launched, not some
    // neighbouring entry.
    QVERIFY(!launchJoinCommand(games.at(index), {}, QStringLiteral("192.0.2.7")));
    QVERIFY(!game.hasRun(200));
}

void TestGameLauncher::launchesFromSettings_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("join") << true << "join" << QStringList{"+connect", "192.0.2.7", "-w"};
    // The host options contain no %1, so the address given to launchHostCommand() does not appear
    // among the arguments.
    QTest::newRow("host") << false << "host" << QStringList{"+host", "-w"};
}

void TestGameLauncher::launchesFromSettings()
{
    QFETCH(bool, join);
    QFETCH(QString, program);
    QFETCH(QStringList, expected);

    RecordingProgram joinProgram(m_dir->filePath(QStringLiteral("join")));
    RecordingProgram hostProgram(m_dir->filePath(QStringLiteral("host")));
    QVERIFY(joinProgram.isValid() && hostProgram.isValid());
    GameList games;
    // This game has "null" for joining and an empty host command, the two ways of having no
    // command, so both its buttons must be off.
    games.append(Game{QStringLiteral("Other"), QStringLiteral("null"), {}, {}, {}});
    games.append(Game{QStringLiteral("Game"), joinProgram.path(), QStringLiteral("+connect %1"),
                      hostProgram.path(), QStringLiteral("+host")});

    // The buttons and the launch are checked on the same list, so an enabled button is shown to
    // stand for a command that starts.
    const auto states = gameButtonStatesFor(games.at(1), QStringLiteral("192.0.2.7"));
    QVERIFY(states && states->joinEnabled && states->hostEnabled);
    const auto otherStates = gameButtonStatesFor(games.at(0), QStringLiteral("192.0.2.7"));
    QVERIFY(otherStates && !otherStates->joinEnabled && !otherStates->hostEnabled);

    const QString additional = QStringLiteral("-w");
    const QString address = QStringLiteral("192.0.2.7");
    // Both launches get the same additional parameters and address. What differs is which pair of
    // command and options is taken from the game.
    QVERIFY(join ? launchJoinCommand(games.at(1), additional, address)
                 : launchHostCommand(games.at(1), additional, address));
    const RecordingProgram &started = join ? joinProgram : hostProgram;
    const RecordingProgram &other = join ? hostProgram : joinProgram;
    // Ties the row's program name to the recorder picked by the join flag, so a row that mixes
    // them up fails here.
    QCOMPARE(QFileInfo(started.path()).fileName(), program);
    const auto arguments = started.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, expected);
    // Both programs belong to the same game, so this shows that joining does not start the host
    // command, nor hosting the join command.
    QVERIFY(!other.hasRun());
}

QTEST_GUILESS_MAIN(TestGameLauncher)
#include "tst_gamelauncher.moc"
