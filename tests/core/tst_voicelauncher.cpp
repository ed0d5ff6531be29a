// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/launch/VoiceLauncher.h"
#include "tests/support/RecordingProgram.h"

// Every test points the XDG folders and PATH into its own temporary folder, so the
// machine's own applications never take part.
class TestVoiceLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each data row, not once per test function.
    void init();
    void cleanup();

    void buildsArguments_data();
    void buildsArguments();
    void takesChannelNameOfNode_data();
    void takesChannelNameOfNode();

    void locatesClient_data();
    void locatesClient();

    void startsEntryProgram_data();
    void startsEntryProgram();
    void startsClientWithArguments_data();
    void startsClientWithArguments();
    void startsExactlyThePathWithBlanks();
    void startsNothingWithoutClient_data();
    void startsNothingWithoutClient();
    void reportsClientThatCannotStart();

private:
    // These three paths depend on m_dir and so are usable only between init() and cleanup().
    QString dataHome() const { return m_dir->filePath(QStringLiteral("home")); }
    QString dataDir() const { return m_dir->filePath(QStringLiteral("share")); }
    QString binDir() const { return m_dir->filePath(QStringLiteral("bin")); }
    void writeEntry(const QString &dataFolder, const QString &text);

    // Owns the folder on disk: resetting it deletes everything a row has written.
    std::unique_ptr<QTemporaryDir> m_dir;
    QHash<QByteArray, QByteArray> m_savedEnvironment;
};

void TestVoiceLauncher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The old values have to be read before the qputenv() calls below replace them.
    for (const QByteArray name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"})
        m_savedEnvironment.insert(name, qgetenv(name));
    // PATH and the data variables name these folders, so they are made here; a row then only adds
    // files to them.
    QVERIFY(QDir().mkpath(dataHome()) && QDir().mkpath(dataDir()) && QDir().mkpath(binDir()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDir()));
    qputenv("PATH", QFile::encodeName(binDir()));
}

void TestVoiceLauncher::cleanup()
{
    // The variables belong to the whole process, so they would otherwise leak into the next row
    // and point at a deleted folder.
    for (auto it = m_savedEnvironment.cbegin(); it != m_savedEnvironment.cend(); ++it)
        qputenv(it.key(), it.value());
    m_dir.reset();
}

// Puts an entry under the name quillet.desktop into the given data folder. "{dir}" stands for the
// temporary folder, whose path is not known when the data rows are written.
void TestVoiceLauncher::writeEntry(const QString &dataFolder, const QString &text)
{
    QVERIFY(QDir().mkpath(dataFolder + QStringLiteral("/applications")));
    QFile file(dataFolder + QStringLiteral("/applications/quillet.desktop"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // replace() changes the string in place, so it needs a copy of the const text. The file is
    // flushed when it goes out of scope, before the caller starts a lookup.
    QString content = text;
    file.write(content.replace(QLatin1String("{dir}"), m_dir->path()).toUtf8());
}

void TestVoiceLauncher::buildsArguments_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    // The text is "/join1 ", the address, a slash, the channel, a blank and the password, with
    // nothing quoted or trimmed.
    QTest::newRow("channel and password") << "Lobby"
                                          << "secret"
                                          << "/join1 192.0.2.1/Lobby secret";
    // Only the exact word DEFAULT maps to the empty name; the next two rows show that other letter
    // case or a trailing blank turns it into an ordinary name.
    QTest::newRow("DEFAULT is the empty name") << "DEFAULT"
                                               << "secret"
                                               << "/join1 192.0.2.1/ secret";
    QTest::newRow("default in small letters kept") << "default"
                                                   << "secret"
                                                   << "/join1 192.0.2.1/default secret";
    // The result has two blanks in a row: one from the name and one that separates the password.
    QTest::newRow("DEFAULT with a blank kept") << "DEFAULT "
                                               << "secret"
                                               << "/join1 192.0.2.1/DEFAULT  secret";
    QTest::newRow("empty name") << ""
                                << "secret"
                                << "/join1 192.0.2.1/ secret";
    // The separating slash is added whatever the name starts with, so "/x" gives "//x".
    QTest::newRow("name with a slash: two slashes") << "/x"
                                                    << "secret"
                                                    << "/join1 192.0.2.1//x secret";
    QTest::newRow("blanks kept unquoted") << "Red Team"
                                          << "open sesame"
                                          << "/join1 192.0.2.1/Red Team open sesame";
    QTest::newRow("empty password keeps its blank") << "Lobby"
                                                    << ""
                                                    << "/join1 192.0.2.1/Lobby ";
}

void TestVoiceLauncher::buildsArguments()
{
    QFETCH(QString, channel);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    QCOMPARE(voiceJoinArguments(QStringLiteral("192.0.2.1"), channel, password), expected);
}

void TestVoiceLauncher::takesChannelNameOfNode_data()
{
    QTest::addColumn<QString>("nodeText");
    QTest::addColumn<QString>("arguments");

    // Node texts carry one leading character that is not part of the name: "/Lobby" becomes
    // "Lobby" before the arguments are built.
    QTest::newRow("channel") << "/Lobby"
                             << "/join1 192.0.2.1/Lobby pw";
    // Dropping the slash leaves "DEFAULT", which the argument builder then turns into the empty
    // name, so the two functions must run in this order.
    QTest::newRow("default channel") << "/DEFAULT"
                                     << "/join1 192.0.2.1/ pw";
    QTest::newRow("slash alone") << "/"
                                 << "/join1 192.0.2.1/ pw";
    // There is no first character to drop here; the result must be the empty name, the same as for
    // a slash alone.
    QTest::newRow("empty text") << ""
                                << "/join1 192.0.2.1/ pw";
    QTest::newRow("first character dropped whatever it is") << "xy"
                                                            << "/join1 192.0.2.1/y pw";
}

void TestVoiceLauncher::takesChannelNameOfNode()
{
    QFETCH(QString, nodeText);
    QFETCH(QString, arguments);

    QCOMPARE(voiceJoinArguments(QStringLiteral("192.0.2.1"), channelNameOfNode(nodeText),
                                QStringLiteral("pw")),
             arguments);
}

void TestVoiceLauncher::locatesClient_data()
{
    QTest::addColumn<QString>("homeEntry");
    QTest::addColumn<QString>("dirsEntry");
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    // Paths are relative to the test's folder ("{dir}" in an entry and in the expected
    // arguments); bin/ is PATH. An empty program: no client.
    const QString none;
    QTest::newRow("TryExec decides, Exec runs")
        << "[Desktop Entry]\nType=Application\nName=Quillet\n"
           "TryExec={dir}/opt/check\nExec={dir}/opt/quillet %u\n"
        << none << QStringList{"opt/check", "opt/quillet"} << "opt/quillet" << QStringList{};
    // A TryExec without a slash is searched on PATH, here bin/, while Exec still gives the
    // program.
    QTest::newRow("TryExec name looked up on PATH")
        << "[Desktop Entry]\nTryExec=quillet-check\nExec={dir}/opt/quillet\n"
        << none << QStringList{"bin/quillet-check", "opt/quillet"} << "opt/quillet"
        << QStringList{};
    // Exec's program does exist, yet the failed TryExec rules out the whole entry and the search
    // falls back to PATH.
    QTest::newRow("TryExec not installed: quillet on PATH")
        << "[Desktop Entry]\nTryExec={dir}/opt/gone\nExec={dir}/opt/quillet\n"
        << none << QStringList{"opt/quillet", "bin/quillet"} << "bin/quillet" << QStringList{};
    // TryExec only tests for presence; without Exec there is no command, and with nothing on PATH
    // no client is found.
    QTest::newRow("TryExec without Exec is not usable")
        << "[Desktop Entry]\nTryExec={dir}/opt/quillet\n"
        << none << QStringList{"opt/quillet"} << "" << QStringList{};
    // The program is env itself. The path behind it is a plain argument and is not checked: no
    // file is created for it, yet the entry is accepted.
    QTest::newRow("program behind env with a variable")
        << "[Desktop Entry]\nExec=env VAR=1 /opt/q/quillet %U\n"
        << none << QStringList{"bin/env"} << "bin/env" << QStringList{"VAR=1", "/opt/q/quillet"};
    // A code inside a word vanishes and leaves the rest, "-x%f" to "-x". A word made up only of
    // codes vanishes entirely, while the quoted empty word stays as an empty argument.
    QTest::newRow("own arguments kept, field codes dropped")
        << "[Desktop Entry]\nExec={dir}/opt/q --voice %U -x%f %F \"a b\" \"\" %d%D%n%N%v%m\n"
        << none << QStringList{"opt/q"} << "opt/q" << QStringList{"--voice", "-x", "a b", ""};
    // Each pair is read once from left to right: "%%U" gives the text "%U", which is not taken as
    // a field code again.
    QTest::newRow("%% is a percent sign")
        << "[Desktop Entry]\nExec={dir}/opt/q --level=100%% \"50%%\" %%U\n"
        << none << QStringList{"opt/q"} << "opt/q" << QStringList{"--level=100%", "50%", "%U"};
    // %i becomes two arguments, "--icon" and the icon name, while %c is filled in inside its word
    // and %k gives the path of the entry file.
    QTest::newRow("name, icon and entry's path")
        << "[Desktop Entry]\nName=Quillet\nIcon=quillet\nExec={dir}/opt/q %i --title=%c %k\n"
        << none << QStringList{"opt/q"} << "opt/q"
        << QStringList{"--icon", "quillet", "--title=Quillet",
                       "{dir}/home/applications/quillet.desktop"};
    QTest::newRow("no icon: %i gives nothing")
        << "[Desktop Entry]\nExec={dir}/opt/q %i -x\n"
        << none << QStringList{"opt/q"} << "opt/q" << QStringList{"-x"};
    // Escapes are undone in layers. The file holds four backslashes before the closing quote; the
    // entry's string rules make two of them and the quoting rules one. The quote, dollar and
    // backtick need only the second step.
    QTest::newRow("escapes inside quotes")
        << "[Desktop Entry]\nExec={dir}/opt/q \"say \\\"hi\\\" \\$HOME \\`x\\` \\\\\\\\\"\n"
        << none << QStringList{"opt/q"} << "opt/q" << QStringList{"say \"hi\" $HOME `x` \\"};
    QTest::newRow("quoted Exec path with blanks and a field code")
        << "[Desktop Entry]\nExec=\"{dir}/Voice Client/quillet\" %u\n"
        << none << QStringList{"Voice Client/quillet"} << "Voice Client/quillet" << QStringList{};
    // The file holds "a\\$b": the string rules leave "a\$b", then the quoting rules leave "a$b",
    // the folder that really exists.
    QTest::newRow("escapes inside a quoted Exec path")
        << "[Desktop Entry]\nExec=\"{dir}/a\\\\$b/quillet\" --join %U\n"
        << none << QStringList{"a$b/quillet"} << "a$b/quillet" << QStringList{"--join"};
    // "\s" turns into a blank before the command is split, so "Voice" becomes the program and
    // "Client/quillet" its argument, even though a file with the full name exists.
    QTest::newRow("escaped blank in Exec separates words")
        << "[Desktop Entry]\nExec={dir}/Voice\\sClient/quillet\n"
        << none << QStringList{"Voice", "Voice Client/quillet"} << "Voice"
        << QStringList{"Client/quillet"};
    // TryExec is one path and is not split into words, so here the escaped blank stays part of the
    // name. Exec needs quotes for the same path.
    QTest::newRow("escaped blank in TryExec")
        << "[Desktop Entry]\nTryExec={dir}/Voice\\sClient/quillet\n"
           "Exec=\"{dir}/Voice Client/quillet\"\n"
        << none << QStringList{"Voice Client/quillet"} << "Voice Client/quillet" << QStringList{};
    // A malformed Exec makes the entry unusable as a whole, even though its program exists; the
    // bad code is not just left out. The next two rows hold to the same rule.
    QTest::newRow("unknown field code: quillet on PATH")
        << "[Desktop Entry]\nExec={dir}/opt/q %z\n"
        << none << QStringList{"opt/q", "bin/quillet"} << "bin/quillet" << QStringList{};
    QTest::newRow("percent sign at the end: quillet on PATH")
        << "[Desktop Entry]\nExec={dir}/opt/q 100%\n"
        << none << QStringList{"opt/q", "bin/quillet"} << "bin/quillet" << QStringList{};
    QTest::newRow("unclosed quote: quillet on PATH")
        << "[Desktop Entry]\nExec=\"{dir}/opt/q -x\n"
        << none << QStringList{"opt/q", "bin/quillet"} << "bin/quillet" << QStringList{};
    QTest::newRow("Exec name looked up on PATH")
        << "[Desktop Entry]\nExec=quillet-voice %U\n"
        << none << QStringList{"bin/quillet-voice"} << "bin/quillet-voice" << QStringList{};
    QTest::newRow("blanks around the equals sign")
        << "[Desktop Entry]\nExec = {dir}/opt/q\n"
        << none << QStringList{"opt/q"} << "opt/q" << QStringList{};
    QTest::newRow("first Exec counts")
        << "[Desktop Entry]\nExec={dir}/opt/q\nExec={dir}/opt/r\n"
        << none << QStringList{"opt/q", "opt/r"} << "opt/q" << QStringList{};
    QTest::newRow("entry in the data folders") << none << "[Desktop Entry]\nExec={dir}/opt/q\n"
                                               << QStringList{"opt/q"} << "opt/q" << QStringList{};
    // Both entries are usable and both programs exist, so only the order of the folders decides.
    QTest::newRow("data home entry comes first")
        << "[Desktop Entry]\nExec={dir}/opt/home\n"
        << "[Desktop Entry]\nExec={dir}/opt/system\n"
        << QStringList{"opt/home", "opt/system"} << "opt/home" << QStringList{};
    QTest::newRow("no entry: quillet on PATH")
        << none << none << QStringList{"bin/quillet"} << "bin/quillet" << QStringList{};
    QTest::newRow("entry's program missing: quillet on PATH")
        << "[Desktop Entry]\nExec={dir}/opt/gone\n"
        << none << QStringList{"bin/quillet"} << "bin/quillet" << QStringList{};
    // The entry would work without the Hidden key, so the fallback to PATH comes from that key
    // alone.
    QTest::newRow("hidden entry: quillet on PATH")
        << "[Desktop Entry]\nExec={dir}/opt/q\nHidden=true\n"
        << none << QStringList{"opt/q", "bin/quillet"} << "bin/quillet" << QStringList{};
    // Keys count only in the [Desktop Entry] group; an Exec from a later group must not fill in
    // for one missing there.
    QTest::newRow("action's Exec is not the program")
        << "[Desktop Entry]\nName=Quillet\n\n[Desktop Action new]\nExec={dir}/opt/q\n"
        << none << QStringList{"opt/q"} << "" << QStringList{};
    // The wanted group need not come first: the comment and the other group, with its own usable
    // Exec, are passed over.
    QTest::newRow("other group before the main one")
        << "# comment\n[Other]\nExec={dir}/opt/other\n[Desktop Entry]\nExec={dir}/opt/q\n"
        << none << QStringList{"opt/q", "opt/other"} << "opt/q" << QStringList{};
    // A name with a slash is not searched on PATH, and a relative path is not accepted as a
    // program.
    QTest::newRow("relative Exec path") << "[Desktop Entry]\nExec=opt/q\n"
                                        << none << QStringList{"opt/q"} << "" << QStringList{};
    QTest::newRow("entry's program missing, nothing on PATH")
        << "[Desktop Entry]\nExec={dir}/opt/gone\n"
        << none << QStringList{} << "" << QStringList{};
    QTest::newRow("none at all") << none << none << QStringList{} << "" << QStringList{};
}

void TestVoiceLauncher::locatesClient()
{
    QFETCH(QString, homeEntry);
    QFETCH(QString, dirsEntry);
    QFETCH(QStringList, executables);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    // An empty column means that no entry file is written at all, which differs from an entry
    // without content.
    if (!homeEntry.isEmpty())
        writeEntry(dataHome(), homeEntry);
    if (!dirsEntry.isEmpty())
        writeEntry(dataDir(), dirsEntry);
    // The object is gone at the end of the statement; the lookup needs only the executable file
    // that it leaves behind.
    for (const QString &executable : executables)
        QVERIFY(RecordingProgram(m_dir->filePath(executable)).isValid());

    const auto client = locateVoiceClient();
    // Compared before the result is opened, so a row that expects no client fails here if one is
    // found.
    QCOMPARE(client.has_value(), !program.isEmpty());
    if (client) {
        QCOMPARE(client->program, m_dir->filePath(program));
        // The arguments must match in number and order, empty ones included, since an empty
        // argument still reaches the program.
        QCOMPARE(client->arguments,
                 arguments.replaceInStrings(QLatin1String("{dir}"), m_dir->path()));
    }
}

void TestVoiceLauncher::startsEntryProgram_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("started");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QStringList>("expected");

    // Our arguments: "/join1 192.0.2.1/Lobby secret". Paths relative to the test's folder.
    QTest::newRow("env receives the variable, the client and our arguments")
        << "Exec=env VAR=1 {dir}/opt/quillet %U\n"
        << "bin/env"
        << "opt/quillet"
        << QStringList{"VAR=1", "{dir}/opt/quillet", "/join1", "192.0.2.1/Lobby", "secret"};
    // The absolute path bypasses PATH, so bin/env must stay unused. The real env consumes VAR=1
    // and runs the client, which therefore sees only the join words.
    QTest::newRow("client started through the system's env")
        << "Exec=/usr/bin/env VAR=1 {dir}/opt/quillet %U\n"
        << "opt/quillet"
        << "bin/env" << QStringList{"/join1", "192.0.2.1/Lobby", "secret"};
    // The entry's own arguments come first, with the empty one kept, and the join words follow.
    QTest::newRow("Exec runs, not TryExec")
        << "TryExec={dir}/opt/check\nExec={dir}/opt/quillet --voice \"\" %u\n"
        << "opt/quillet"
        << "opt/check" << QStringList{"--voice", "", "/join1", "192.0.2.1/Lobby", "secret"};
}

void TestVoiceLauncher::startsEntryProgram()
{
    QFETCH(QString, entry);
    QFETCH(QString, started);
    QFETCH(QString, other);
    QFETCH(QStringList, expected);

    // The rows hold only the keys, so the group header is added here; without it no key would
    // count.
    writeEntry(dataHome(), QStringLiteral("[Desktop Entry]\n") + entry);
    // Both programs must exist before the launch: the second has to be a real alternative for its
    // not running to mean anything.
    RecordingProgram client(m_dir->filePath(started));
    RecordingProgram notStarted(m_dir->filePath(other));
    QVERIFY(client.isValid() && notStarted.isValid());

    QVERIFY(joinVoiceChannel(QStringLiteral("192.0.2.1"), QStringLiteral("Lobby"),
                             QStringLiteral("secret")));
    // The client is a separate process, so a successful start does not yet mean that it has
    // recorded its arguments.
    const auto arguments = client.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, expected.replaceInStrings(QLatin1String("{dir}"), m_dir->path()));
    // Asked after the client has reported, when the launch has demonstrably taken effect.
    QVERIFY(!notStarted.hasRun());
}

void TestVoiceLauncher::startsClientWithArguments_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("channel") << "Lobby"
                             << "secret" << QStringList{"/join1", "192.0.2.1/Lobby", "secret"};
    QTest::newRow("default channel") << "DEFAULT"
                                     << "secret" << QStringList{"/join1", "192.0.2.1/", "secret"};
    QTest::newRow("blanks give several words")
        << "Red Team"
        << "open sesame" << QStringList{"/join1", "192.0.2.1/Red", "Team", "open", "sesame"};
    // The text ends in a blank here, and that blank creates no empty last argument.
    QTest::newRow("empty password") << "Lobby"
                                    << "" << QStringList{"/join1", "192.0.2.1/Lobby"};
    // The client would read the text with a Windows runtime's rules.
    QTest::newRow("quoted empty password")
        << "Lobby"
        << "\"\"" << QStringList{"/join1", "192.0.2.1/Lobby", ""};
    // The password is p\"w; the backslash makes the quote a literal character, which arrives as
    // p"w and opens no quoted group.
    QTest::newRow("backslash before a quote")
        << "Lobby"
        << "p\\\"w" << QStringList{"/join1", "192.0.2.1/Lobby", "p\"w"};
    // A quote in a name groups words as a command line would; nothing else reads it.
    QTest::newRow("double quote in the channel")
        << "a\"b c"
        << "secret" << QStringList{"/join1", "192.0.2.1/ab c secret"};
    // No shell takes part in the launch: the semicolon, "touch" and "$(id)" arrive as words, and
    // the test also checks that no victim file appeared.
    QTest::newRow("shell syntax stays text")
        << "x;touch {dir}/victim"
        << "$(id)" << QStringList{"/join1", "192.0.2.1/x;touch", "{dir}/victim", "$(id)"};
}

void TestVoiceLauncher::startsClientWithArguments()
{
    QFETCH(QString, channel);
    QFETCH(QString, password);
    QFETCH(QStringList, expected);

    // The placeholder is filled in on both sides, so the victim path sent is the one expected back
    // and the one checked at the end.
    channel.replace(QLatin1String("{dir}"), m_dir->path());
    expected.replaceInStrings(QLatin1String("{dir}"), m_dir->path());
    // No entry is written, so the client is found through its name on PATH.
    RecordingProgram client(binDir() + QStringLiteral("/quillet"));
    QVERIFY(client.isValid());

    QVERIFY(joinVoiceChannel(QStringLiteral("192.0.2.1"), channel, password));
    const auto arguments = client.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, expected);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("victim"))));
}

void TestVoiceLauncher::startsExactlyThePathWithBlanks()
{
    // The quotes keep the blank inside the program path. The decoy below bears the name that would
    // be started if the path were split at that blank.
    writeEntry(dataHome(), QStringLiteral("[Desktop Entry]\nExec=\"{dir}/Voice Client\" %u\n"));
    RecordingProgram client(m_dir->filePath(QStringLiteral("Voice Client")));
    RecordingProgram decoy(m_dir->filePath(QStringLiteral("Voice")));
    QVERIFY(client.isValid() && decoy.isValid());

    // Goes straight to the start function with a ready command text; its trailing blank must not
    // add a third argument.
    QVERIFY(startVoiceClient(QStringLiteral("/join1 192.0.2.1/Lobby ")));
    const auto arguments = client.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, (QStringList{"/join1", "192.0.2.1/Lobby"}));
    QVERIFY(!decoy.hasRun());
}

void TestVoiceLauncher::startsNothingWithoutClient_data()
{
    QTest::addColumn<QString>("entry");

    // Nothing on PATH; {dir}/opt/quillet exists and must not be started.
    QTest::newRow("no entry") << "";
    // The entries below name the existing program but are each ruled out for one reason. Falling
    // back to that Exec path anyway would start it.
    QTest::newRow("TryExec not installed")
        << "[Desktop Entry]\nTryExec={dir}/opt/gone\nExec={dir}/opt/quillet\n";
    QTest::newRow("unknown field code") << "[Desktop Entry]\nExec={dir}/opt/quillet %z\n";
    QTest::newRow("unclosed quote") << "[Desktop Entry]\nExec=\"{dir}/opt/quillet\n";
    QTest::newRow("hidden entry") << "[Desktop Entry]\nExec={dir}/opt/quillet\nHidden=true\n";
}

void TestVoiceLauncher::startsNothingWithoutClient()
{
    QFETCH(QString, entry);

    if (!entry.isEmpty())
        writeEntry(dataHome(), entry);
    // Lies outside bin/, so a PATH search cannot find it; only the entry leads there.
    RecordingProgram elsewhere(m_dir->filePath(QStringLiteral("opt/quillet")));
    QVERIFY(elsewhere.isValid());

    // The call must return false when no client is found, so a caller can tell this from a
    // successful start.
    QVERIFY(!joinVoiceChannel(QStringLiteral("192.0.2.1"), QStringLiteral("Lobby"), QString()));
    QVERIFY(!elsewhere.hasRun(200));
}

void TestVoiceLauncher::reportsClientThatCannotStart()
{
    // A file that passes the lookup but cannot run: it is executable, yet its "#!" line names an
    // interpreter that does not exist.
    QFile broken(binDir() + QStringLiteral("/quillet"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("#!/nonexistent/interpreter\n");
    // Closing writes the buffered text to disk, so the "#!" line is there when the system tries to
    // run the file.
    broken.close();
    QVERIFY(broken.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Shows first that the lookup succeeds, so the false result below can only come from the
    // failed start.
    const auto client = locateVoiceClient();
    QVERIFY(client);
    QCOMPARE(client->program, broken.fileName());

    QVERIFY(!joinVoiceChannel(QStringLiteral("192.0.2.1"), QStringLiteral("Lobby"), QString()));
}

// Runs with QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestVoiceLauncher)
#include "tst_voicelauncher.moc"
