// SPDX-License-Identifier: GPL-3.0-or-later
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "core/settings/Settings.h"

namespace {

const char SaveLoopOption[] = "--save-loop";
constexpr int GameCount = 1500;

// Two large models that differ in every game value and in size, so that a file holding a piece
// of one and a piece of the other, or a cut-off one, equals neither. They share the address: a
// model writes it only when it changed since its own last save.
void fill(Settings &model, char variant)
{
    const QString tail(variant == 'x' ? 20 : 45, QLatin1Char(variant));
    model.setBasestationAddress(QStringLiteral("basestation.example"));
    for (int i = 0; i < GameCount; ++i) {
        const QString stem = QStringLiteral("%1-%2-").arg(QLatin1Char(variant)).arg(i);
        model.games().append(
            Game{stem + QStringLiteral("name") + tail, stem + QStringLiteral("join"),
                 stem + QStringLiteral("join options") + tail, stem + QStringLiteral("host"),
                 stem + QStringLiteral("host options") + tail});
    }
}

// A model that never read the file writes all of its games, as the save of a copy whose user
// changed every one of them; a model that saved before would take the other's, as it should.
bool saveFilled(const QString &path, const QString &keyPath, char variant)
{
    Settings model(path, keyPath);
    fill(model, variant);
    return bool(model.save());
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The child's part: save the two models in turn until killed.
int saveLoop(const QString &settingsPath)
{
    const QString keyPath = settingsPath + QStringLiteral(".key");
    if (!saveFilled(settingsPath, keyPath, 'y'))
        return 1;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write("ready\n");
    out.flush();
    for (;;) {
        if (!saveFilled(settingsPath, keyPath, 'x') || !saveFilled(settingsPath, keyPath, 'y'))
            return 1;
    }
}

QByteArray randomBytes(quint32 seed, qsizetype size)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Random lines made of the pieces the loader looks for, so that the bytes reach past the
// line splitting into sections, keys and values.
QByteArray randomIniText(quint32 seed, int lines)
{
    static const QList<QByteArray> pieces = {"[programs]",
                                             "[host]",
                                             "[join-commands]",
                                             "[host-options]",
                                             "[",
                                             "]",
                                             "=",
                                             ";",
                                             "address",
                                             "password",
                                             "tarnby:secretbox:v1:",
                                             "0",
                                             "1",
                                             " ",
                                             "\t",
                                             "\r",
                                             "\r\n",
                                             "\xEF\xBB\xBF",
                                             "\xC3",
                                             "\xA9",
                                             "\xFF",
                                             QByteArray(1, '\0'),
                                             "x"};
    QRandomGenerator generator(seed);
    QByteArray text;
    for (int line = 0; line < lines; ++line) {
        const int count = generator.bounded(8);
        for (int i = 0; i < count; ++i)
            text += pieces.at(generator.bounded(int(pieces.size())));
        text += '\n';
    }
    return text;
}

} // namespace

class TestSettingsDurability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSaveLeavesOldOrNewFile();
    void randomFileLoads_data();
    void randomFileLoads();
};

void TestSettingsDurability::killedSaveLeavesOldOrNewFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tarnbytool.ini"));
    const QString keyPath = path + QStringLiteral(".key");

    // The two complete files the child writes in turn, and the time one save takes here.
    QVERIFY(saveFilled(path, keyPath, 'x'));
    Settings y(path, keyPath);
    fill(y, 'y');
    QElapsedTimer saveClock;
    saveClock.start();
    QVERIFY(y.save());
    const qint64 saveNs = qMax<qint64>(saveClock.nsecsElapsed(), 1000000);
    const QByteArray yBytes = contentOf(path);
    QVERIFY(saveFilled(path, keyPath, 'x'));
    const QByteArray xBytes = contentOf(path);
    QVERIFY(xBytes.size() > 128 * 1024);
    QVERIFY(yBytes.size() > xBytes.size());

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator generator(seed);
    const QString seedText = QStringLiteral("seed %1").arg(seed);
    int sawX = 0;
    int sawY = 0;
    constexpr int Kills = 60;
    for (int round = 0; round < Kills; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(SaveLoopOption), path});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QVERIFY2(child.waitForReadyRead(60000), qPrintable(seedText));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));

        // Anywhere within the next two saves: reading, writing, flushing or renaming.
        QThread::usleep(generator.bounded(quint64(2 * saveNs / 1000)));
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray content = contentOf(path);
        QVERIFY2(content == xBytes || content == yBytes,
                 qPrintable(QStringLiteral("%1: round %2 left %3 bytes")
                                .arg(seedText)
                                .arg(round)
                                .arg(content.size())));
        (content == xBytes ? sawX : sawY)++;
    }
    qInfo("%d kills: %d left the one file, %d the other", Kills, sawX, sawY);

    // What was left is a settings file the program reads as one of the two models.
    Settings loaded(path, keyPath);
    loaded.load();
    QCOMPARE(loaded.gameCount(), GameCount);
    // Both models hold the same address.
    QCOMPARE(loaded.basestationAddress(), y.basestationAddress());
}

void TestSettingsDurability::randomFileLoads_data()
{
    QTest::addColumn<QByteArray>("content");
    for (quint32 seed = 1; seed <= 4; ++seed) {
        QTest::addRow("random bytes, seed %u", seed) << randomBytes(seed, 64 * 1024);
        QTest::addRow("random settings pieces, seed %u", seed) << randomIniText(seed, 2000);
    }
    QTest::newRow("one byte") << QByteArray("\x80");
    QTest::newRow("only line breaks") << QByteArray("\r\n\n\r\r\n").repeated(1000);
    QTest::newRow("one long line") << QByteArray(4 * 1024 * 1024, '[');
}

void TestSettingsDurability::randomFileLoads()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tarnbytool.ini"));
    const QString keyPath = dir.filePath(QStringLiteral("config/password.key"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    Settings model(path, keyPath);
    model.load();
    const int games = model.gameCount();
    QCOMPARE(model.games().column(&Game::joinCommand).size(), games);
    QCOMPARE(model.games().column(&Game::hostCommand).size(), games);
    QCOMPARE(model.games().column(&Game::joinOptions).size(), games);
    QCOMPARE(model.games().column(&Game::hostOptions).size(), games);

    // Writing over the damaged file works and keeps what was loaded.
    QVERIFY(model.save());
    Settings again(path, keyPath);
    again.load();
    QVERIFY(again.gameCount() >= games);
    QCOMPARE(again.basestationPassword(), model.basestationPassword());
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], SaveLoopOption) == 0) {
        QCoreApplication app(argc, argv);
        return saveLoop(QFile::decodeName(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestSettingsDurability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsdurability.moc"
