// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/history/HistoryStore.h"

namespace {

// The permission bits of a file or folder; -1 when it is not there.
int modeOf(const QString &path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

HistoryBatch oneArrival()
{
    HistoryBatch batch;
    batch.basestation = QStringLiteral("base.example");
    batch.time = 1000;
    batch.members = 1;
    batch.startsSession = true;
    batch.events.append(PresenceEvent{PresenceKind::Came, QStringLiteral("Mira"),
                                      QStringLiteral("/Lobby"), QString()});
    return batch;
}

// A history as an older version left it: made under the usual umask, readable by everyone.
void makeOpenHistory(const QString &folder, const QString &database)
{
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther));
    // A history of the first layout, as an older version wrote it.
    QVERIFY(QFile::copy(QStringLiteral(TARNBY_TEST_DATA_DIR "/history/history-first-schema.sqlite"),
                        database));
    // Left behind by a copy that ended without closing the database.
    for (const char *suffix : {"-wal", "-shm"}) {
        QFile stray(database + QLatin1String(suffix));
        QVERIFY(stray.open(QIODevice::WriteOnly));
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        QVERIFY(QFile::setPermissions(database + QLatin1String(suffix),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther));
    QCOMPARE(modeOf(database), 0644);
    QCOMPARE(modeOf(folder), 0755);
}

} // namespace

class TestHistoryPrivacy final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void historyIsTheUsersAlone_data();
    void historyIsTheUsersAlone();

private:
    mode_t m_umask = 0;
};

void TestHistoryPrivacy::init()
{
    m_umask = ::umask(022);
}

void TestHistoryPrivacy::cleanup()
{
    ::umask(m_umask);
}

void TestHistoryPrivacy::historyIsTheUsersAlone_data()
{
    QTest::addColumn<bool>("old");
    QTest::newRow("fresh folder under umask 022") << false;
    QTest::newRow("old history made 0644 in a 0755 folder") << true;
}

void TestHistoryPrivacy::historyIsTheUsersAlone()
{
    QFETCH(bool, old);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = home.filePath(QStringLiteral("share"));
    const QString folder = data + QStringLiteral("/tarnbytool");
    const QString database = folder + QStringLiteral("/history.sqlite");
    if (old)
        makeOpenHistory(folder, database);

    {
        HistoryStore store(database, QStringLiteral("private"));
        const Result<HistoryStore::Written> written = store.write(oneArrival());
        QVERIFY2(bool(written), qPrintable(written.error()));
        QCOMPARE(modeOf(folder), 0700);
        // While the store is open, SQLite keeps its -wal and -shm files beside the database.
        for (const char *suffix : {"", "-wal", "-shm"})
            QCOMPARE(modeOf(database + QLatin1String(suffix)), 0600);
        const Result<QList<LogEntry>> log = store.log(QStringLiteral("base.example"), {}, 10);
        QVERIFY2(bool(log), qPrintable(log.error()));
        // The arrival is there, after what the older version kept.
        QVERIFY(!log->isEmpty());
    }
    QCOMPARE(modeOf(database), 0600);
    // Only the history's own folder is narrowed: the folders above it are the system's usual.
    if (!old)
        QCOMPARE(modeOf(data), 0755);
}

QTEST_GUILESS_MAIN(TestHistoryPrivacy)
#include "tst_historyprivacy.moc"
