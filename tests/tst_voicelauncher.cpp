/*
 * Checks the voice launcher's functions against a throwaway folder tree: the argument text they
 * build, the program they find through desktop entries and PATH, and the words a started program
 * really receives. QtTest calls init() before each test and each data row, and cleanup() after it,
 * so no row sees another's files or environment. The _data functions run outside that pair, when
 * the folder does not exist, so their rows hold relative paths or a {dir} mark which the test
 * bodies turn into real paths. Tests that start something put a RecordingProgram where the lookup
 * should, or should not, find it.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/RecordingProgram.h"
#include "voice/VoiceLauncher.h"

// Every test points the XDG folders and PATH into its own temporary folder, so the
// machine's own applications never take part.
class TestVoiceLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void buildsArguments_data();
    void buildsArguments();
    void takesChannelNameOfNode_data();
    void takesChannelNameOfNode();

    void locatesClient_data();
    void locatesClient();

    void startsClientWithArguments_data();
    void startsClientWithArguments();
    void startsExactlyThePathWithBlanks();
    void startsNothingWithoutClient();
    void reportsClientThatCannotStart();

private:
    // These three paths are worked out from m_dir at each call, so they may be used only between
    // init() and cleanup().
    QString dataHome() const { return m_dir->filePath(QStringLiteral("home")); }
    QString dataDir() const { return m_dir->filePath(QStringLiteral("share")); }
    QString binDir() const { return m_dir->filePath(QStringLiteral("bin")); }
    void writeEntry(const QString &dataFolder, const QString &text);

    // Null outside a running test or row, because cleanup() resets it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QHash<QByteArray, QByteArray> m_savedEnvironment;
};

// A QVERIFY that fails here makes QtTest skip the test body, so the bodies can count on a valid
// folder and a redirected environment.
void TestVoiceLauncher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The old values have to be taken before the qputenv calls below overwrite them.
    for (const QByteArray name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"})
        m_savedEnvironment.insert(name, qgetenv(name));
    // The folders exist but start out empty, so a lookup finds only what the test itself puts
    // there.
    QVERIFY(QDir().mkpath(dataHome()) && QDir().mkpath(dataDir()) && QDir().mkpath(binDir()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDir()));
    qputenv("PATH", QFile::encodeName(binDir()));
}

void TestVoiceLauncher::cleanup()
{
    // QtTest calls this after a failed test too, so a failure does not leave PATH pointing into a
    // deleted folder for the next one.
    for (auto it = m_savedEnvironment.cbegin(); it != m_savedEnvironment.cend(); ++it)
        qputenv(it.key(), it.value());
    m_dir.reset();
}

// Writes quillet.desktop into the applications folder below dataFolder, replacing an earlier one.
// Each {dir} becomes the test's folder: with /tmp/t, "Exec={dir}/opt/q" is stored as
// "Exec=/tmp/t/opt/q".
void TestVoiceLauncher::writeEntry(const QString &dataFolder, const QString &text)
{
    QVERIFY(QDir().mkpath(dataFolder + QStringLiteral("/applications")));
    QFile file(dataFolder + QStringLiteral("/applications/quillet.desktop"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString content = text;
    // The file is flushed and closed when it goes out of scope, so the entry is complete before
    // the caller starts a lookup.
    file.write(content.replace(QLatin1String("{dir}"), m_dir->path()).toUtf8());
}

void TestVoiceLauncher::buildsArguments_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    QTest::newRow("channel and password") << "Lobby"
                                          << "secret"
                                          << "/join1 192.0.2.1/Lobby secret";
    // Only this exact spelling is turned into the empty name. The next two rows pin that down:
    // small letters or a trailing blank make it an ordinary name.
    QTest::newRow("DEFAULT is the empty name") << "DEFAULT"
                                               << "secret"
                                               << "/join1 192.0.2.1/ secret";
    QTest::newRow("default in small letters kept") << "default"
                                                   << "secret"
                                                   << "/join1 192.0.2.1/default secret";
    // The two blanks in the expected text have different sources: the first belongs to the name,
    // the second separates it from the password.
    QTest::newRow("DEFAULT with a blank kept") << "DEFAULT "
                                               << "secret"
                                               << "/join1 192.0.2.1/DEFAULT  secret";
    QTest::newRow("empty name") << ""
                                << "secret"
                                << "/join1 192.0.2.1/ secret";
    // The separating slash is added whatever the name starts with, so a slash in the name is
    // neither merged nor dropped.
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

    QCOMPARE(JoinVoiceArguments(QStringLiteral("192.0.2.1"), channel, password), expected);
}

// Runs the node text through ChannelNameOfNode() and the result through JoinVoiceArguments(), so
// the rows cover both steps together. "/DEFAULT" first loses its slash and only then matches the
// special name.
void TestVoiceLauncher::takesChannelNameOfNode_data()
{
    QTest::addColumn<QString>("nodeText");
    QTest::addColumn<QString>("arguments");

    QTest::newRow("channel") << "/Lobby"
                             << "/join1 192.0.2.1/Lobby pw";
    QTest::newRow("default channel") << "/DEFAULT"
                                     << "/join1 192.0.2.1/ pw";
    QTest::newRow("slash alone") << "/"
                                 << "/join1 192.0.2.1/ pw";
    QTest::newRow("empty text") << ""
                                << "/join1 192.0.2.1/ pw";
    // The first character is removed without being compared to a slash: "xy" gives "y".
    QTest::newRow("first character dropped whatever it is") << "xy"
                                                            << "/join1 192.0.2.1/y pw";
}

void TestVoiceLauncher::takesChannelNameOfNode()
{
    QFETCH(QString, nodeText);
    QFETCH(QString, arguments);

    QCOMPARE(JoinVoiceArguments(QStringLiteral("192.0.2.1"), ChannelNameOfNode(nodeText),
                                QStringLiteral("pw")),
             arguments);
}

void TestVoiceLauncher::locatesClient_data()
{
    // An empty entry text means that no file is written in that folder, executables lists the
    // programs to create, and an empty expected path means that nothing may be found.
    QTest::addColumn<QString>("homeEntry");
    QTest::addColumn<QString>("dirsEntry");
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QString>("expected");

    // Paths are relative to the test's folder ("{dir}" in an entry); bin/ is PATH.
    const QString none;
    // Exec names a different program here, so the row fails if Exec is preferred to TryExec.
    QTest::newRow("TryExec") << "[Desktop Entry]\nType=Application\nName=Quillet\n"
                                "TryExec={dir}/opt/quillet-bin\nExec=/usr/bin/false %u\n"
                             << none << QStringList{"opt/quillet-bin"} << "opt/quillet-bin";
    QTest::newRow("quoted Exec path with blanks and a field code")
        << "[Desktop Entry]\nExec=\"{dir}/Voice Client/quillet\" %u\n"
        << none << QStringList{"Voice Client/quillet"} << "Voice Client/quillet";
    // Two layers of escaping are undone. The C++ literal puts two backslashes before the dollar
    // sign in the file; the entry's string escapes reduce them to one, and the quoting rules of
    // Exec remove that one, which leaves a$b.
    QTest::newRow("escapes inside a quoted Exec path")
        << "[Desktop Entry]\nExec=\"{dir}/a\\\\$b/quillet\" --join %U\n"
        << none << QStringList{"a$b/quillet"} << "a$b/quillet";
    QTest::newRow("blank escaped in TryExec")
        << "[Desktop Entry]\nTryExec={dir}/Voice\\sClient/quillet\nExec=quillet\n"
        << none << QStringList{"Voice Client/quillet"} << "Voice Client/quillet";
    QTest::newRow("Exec name looked up on PATH")
        << "[Desktop Entry]\nExec=quillet-voice %U\n"
        << none << QStringList{"bin/quillet-voice"} << "bin/quillet-voice";
    QTest::newRow("blanks around the equals sign") << "[Desktop Entry]\nExec = {dir}/opt/q\n"
                                                   << none << QStringList{"opt/q"} << "opt/q";
    QTest::newRow("entry in the data folders") << none << "[Desktop Entry]\nExec={dir}/opt/q\n"
                                               << QStringList{"opt/q"} << "opt/q";
    // Both programs exist, so only the order of the folders decides the result.
    QTest::newRow("data home entry comes first")
        << "[Desktop Entry]\nExec={dir}/opt/home\n"
        << "[Desktop Entry]\nExec={dir}/opt/system\n"
        << QStringList{"opt/home", "opt/system"} << "opt/home";
    QTest::newRow("no entry: quillet on PATH")
        << none << none << QStringList{"bin/quillet"} << "bin/quillet";
    QTest::newRow("entry's program missing: quillet on PATH")
        << "[Desktop Entry]\nTryExec={dir}/opt/gone\nExec={dir}/opt/gone\n"
        << none << QStringList{"bin/quillet"} << "bin/quillet";
    // opt/q exists and could be started, so it is the Hidden key alone that sends the lookup on to
    // PATH.
    QTest::newRow("hidden entry: quillet on PATH")
        << "[Desktop Entry]\nExec={dir}/opt/q\nHidden=true\n"
        << none << QStringList{"opt/q", "bin/quillet"} << "bin/quillet";
    // The Exec line belongs to an action group, and no quillet is on PATH to fall back on, so the
    // result is empty although opt/q exists.
    QTest::newRow("action's Exec is not the program")
        << "[Desktop Entry]\nName=Quillet\n\n[Desktop Action new]\nExec={dir}/opt/q\n"
        << none << QStringList{"opt/q"} << "";
    QTest::newRow("other group before the main one")
        << "# comment\n[Other]\nExec={dir}/opt/other\n[Desktop Entry]\nExec={dir}/opt/q\n"
        << none << QStringList{"opt/q", "opt/other"} << "opt/q";
    // A program exists at opt/q in the test's folder, yet a relative path with a slash is not
    // resolved against that folder, nor looked up on PATH like the bare name in an earlier row.
    QTest::newRow("relative Exec path") << "[Desktop Entry]\nExec=opt/q\n"
                                        << none << QStringList{"opt/q"} << "";
    QTest::newRow("entry's program missing, nothing on PATH")
        << "[Desktop Entry]\nExec={dir}/opt/gone\n"
        << none << QStringList{} << "";
    QTest::newRow("none at all") << none << none << QStringList{} << "";
}

void TestVoiceLauncher::locatesClient()
{
    QFETCH(QString, homeEntry);
    QFETCH(QString, dirsEntry);
    QFETCH(QStringList, executables);
    QFETCH(QString, expected);

    if (!homeEntry.isEmpty())
        writeEntry(dataHome(), homeEntry);
    if (!dirsEntry.isEmpty())
        writeEntry(dataDir(), dirsEntry);
    // Each RecordingProgram is a temporary that is gone after its line; the lookup below relies on
    // the program file staying in place.
    for (const QString &executable : executables)
        QVERIFY(RecordingProgram(m_dir->filePath(executable)).isValid());

    // A null and an empty QString compare equal, so either one passes as "not found".
    QCOMPARE(LocateVoiceClient(), expected.isEmpty() ? QString() : m_dir->filePath(expected));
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
    // The text is split at blanks when the program starts, so the four blanks here give five
    // words, and the client cannot tell where the password begins.
    QTest::newRow("blanks give several words")
        << "Red Team"
        << "open sesame" << QStringList{"/join1", "192.0.2.1/Red", "Team", "open", "sesame"};
    QTest::newRow("empty password") << "Lobby"
                                    << "" << QStringList{"/join1", "192.0.2.1/Lobby"};
    // A quote in a name groups words as a command line would; nothing else reads it.
    QTest::newRow("double quote in the channel")
        << "a\"b c"
        << "secret" << QStringList{"/join1", "192.0.2.1/ab c secret"};
    QTest::newRow("shell syntax stays text")
        << "x;touch {dir}/victim"
        << "$(id)" << QStringList{"/join1", "192.0.2.1/x;touch", "{dir}/victim", "$(id)"};
}

void TestVoiceLauncher::startsClientWithArguments()
{
    QFETCH(QString, channel);
    QFETCH(QString, password);
    QFETCH(QStringList, expected);

    // The row could not know the folder, so the mark is filled in on both sides, in the name that
    // is sent and in the words expected back.
    channel.replace(QLatin1String("{dir}"), m_dir->path());
    expected.replaceInStrings(QLatin1String("{dir}"), m_dir->path());
    // With no desktop entry written, the client is found by its name on PATH.
    RecordingProgram client(binDir() + QStringLiteral("/quillet"));
    QVERIFY(client.isValid());

    QVERIFY(JoinVoiceChannel(QStringLiteral("192.0.2.1"), channel, password));
    // The client runs as a separate process, so its arguments have to be waited for; the check
    // below comes before the result is dereferenced.
    const auto arguments = client.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, expected);
    // This file could appear only if a shell had run the touch command in the channel name.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("victim"))));
}

void TestVoiceLauncher::startsExactlyThePathWithBlanks()
{
    writeEntry(dataHome(), QStringLiteral("[Desktop Entry]\nExec=\"{dir}/Voice Client\" %u\n"));
    RecordingProgram client(m_dir->filePath(QStringLiteral("Voice Client")));
    // The decoy sits at the path cut off at its first blank, which is what would start if the
    // program path were split like a command line.
    RecordingProgram decoy(m_dir->filePath(QStringLiteral("Voice")));
    QVERIFY(client.isValid() && decoy.isValid());

    // The trailing blank is what an empty password leaves behind; it must not turn into an empty
    // third argument.
    QVERIFY(StartVoiceClient(QStringLiteral("/join1 192.0.2.1/Lobby ")));
    const auto arguments = client.waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, (QStringList{"/join1", "192.0.2.1/Lobby"}));
    QVERIFY(!decoy.hasRun());
}

void TestVoiceLauncher::startsNothingWithoutClient()
{
    // The program can be run but is neither on PATH nor named by an entry, so the join has to
    // report failure and leave it alone.
    RecordingProgram elsewhere(m_dir->filePath(QStringLiteral("opt/quillet")));
    QVERIFY(elsewhere.isValid());

    QVERIFY(!JoinVoiceChannel(QStringLiteral("192.0.2.1"), QStringLiteral("Lobby"), QString()));
    QVERIFY(!elsewhere.hasRun(200));
}

void TestVoiceLauncher::reportsClientThatCannotStart()
{
    QFile broken(binDir() + QStringLiteral("/quillet"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The file can be found and is executable, but its interpreter does not exist, so the failure
    // comes only when the system tries to start it.
    broken.write("#!/nonexistent/interpreter\n");
    // Closing writes the line out, and Linux refuses to execute a file that is still open for
    // writing.
    broken.close();
    QVERIFY(broken.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Makes sure the lookup succeeds, so that the failure below comes from starting the client and
    // not from finding none.
    QCOMPARE(LocateVoiceClient(), broken.fileName());

    QVERIFY(!JoinVoiceChannel(QStringLiteral("192.0.2.1"), QStringLiteral("Lobby"), QString()));
}

// Uses a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestVoiceLauncher)
#include "tst_voicelauncher.moc"
