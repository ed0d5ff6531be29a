// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PrivateKeyring.h"

#include <csignal>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTest>
#include <qt6keychain/keychain.h>

#include "core/settings/DesktopKeyring.h"

namespace {

// Runs a bus daemon and a keyring daemon as child processes in a temporary home. start() sets the
// environment, brings up the bus, then the keyring, then unlocks it, since each step needs the one
// before. lock(), unlock() and requests() share the named connection opened there, while the entry
// functions go through the keychain library. A third child, dbus-monitor, prints the calls that
// requests() counts.
const QByteArray keyringPassword = "test keyring password";
const QString secrets = QStringLiteral("org.freedesktop.secrets");
const QString collection = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString connectionName = QStringLiteral("private-keyring-fixture");

// Runs a keychain job to its end, with the event loop turning (the library answers through
// it); false on any error.
bool finish(QKeychain::Job *job)
{
    // The callers keep their jobs on the stack, so a job must not delete itself when it finishes.
    job->setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return job->error() == QKeychain::NoError;
}

} // namespace

PrivateKeyring::PrivateKeyring()
{
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    if (!start()) {
        m_keyring.kill();
        m_bus.kill();
    }
}

PrivateKeyring::~PrivateKeyring()
{
    QDBusConnection::disconnectFromBus(connectionName);
    // A process held by SIGSTOP does not act on SIGTERM until it continues, and would use up the
    // whole wait below.
    resume();
    // The bus goes last, as the other two are its clients.
    for (QProcess *daemon : {&m_monitor, &m_keyring, &m_bus}) {
        daemon->terminate();
        if (!daemon->waitForFinished(5000))
            daemon->kill();
        // Collects a process that had to be killed; returns at once for one that has already
        // ended.
        daemon->waitForFinished(5000);
    }
}

QString PrivateKeyring::configFolder() const
{
    return m_home.filePath(QStringLiteral("config"));
}

bool PrivateKeyring::start()
{
    const QString runtime = m_home.filePath(QStringLiteral("runtime"));
    for (const char *folder : {"runtime", "data", "config", "cache"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before the daemons start, because a child process takes its environment when it is
    // started.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));

    // Without --nofork the daemon would leave the process that QProcess watches and ends. The
    // address comes on standard output, descriptor 1.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--address=unix:dir=") + runtime,
                 QStringLiteral("--print-address=1")});
    // One limit of 20 seconds covers all the waits in this function, not each of them.
    const QDeadlineTimer deadline(20000);
    // Waits for a whole line, so that a partly written address is not taken; gives up early when
    // the daemon exits.
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address: ") +
                  QString::fromLocal8Bit(m_bus.readAllStandardError());
        return false;
    }
    // Must come before the keyring starts, which finds its bus through this variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                     QStringLiteral("--components=secrets")});
    m_keyring.write(keyringPassword);
    // The daemon reads the password from its standard input up to the end, so the channel has to
    // be closed.
    m_keyring.closeWriteChannel();

    QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName);
    while (bus.isConnected() && !bus.interface()->isServiceRegistered(secrets) &&
           m_keyring.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(50);
    // The loop also ends when the daemon exits or time runs out, so the name is checked again.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(secrets)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not come up on the bus: ") +
                  QString::fromLocal8Bit(m_keyring.readAllStandardError());
        return false;
    }
    // The login collection appears once the daemon has unlocked it with the password.
    while (!unlock() && !deadline.hasExpired())
        QTest::qWait(50);
    if (deadline.hasExpired()) {
        m_error = QStringLiteral("the keyring did not unlock");
        return false;
    }
    return true;
}

// True means that the daemon answered without an error; what the reply holds is not looked at.
bool PrivateKeyring::lock()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        secrets, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)});
    const QDBusMessage reply = QDBusConnection(connectionName).call(call);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool PrivateKeyring::stop()
{
    // The state check comes first because processId() is 0 without a process, and kill() with 0
    // would signal the test's own process group.
    return m_keyring.state() == QProcess::Running && ::kill(m_keyring.processId(), SIGSTOP) == 0;
}

bool PrivateKeyring::resume()
{
    // A stopped process still counts as Running here. SIGCONT does nothing to one that was not
    // stopped, so the destructor may call this in either case.
    return m_keyring.state() == QProcess::Running && ::kill(m_keyring.processId(), SIGCONT) == 0;
}

// Opens a new session on each call, then passes the password within it. Fails without waiting
// while the daemon is not ready, which lets start() call it repeatedly.
bool PrivateKeyring::unlock()
{
    QDBusConnection bus(connectionName);
    QDBusMessage open = QDBusMessage::createMethodCall(
        secrets, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"));
    // The second argument has to be wrapped as a variant, as the method's signature asks for one.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage session = bus.call(open);
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
        return false;

    // The daemon's own interface for unlocking without a prompt, as its login module does.
    QDBusArgument secret;
    // A secret in the Secret Service's layout: session path, parameters, value, content type. The
    // session path is the second value of the OpenSession reply.
    secret.beginStructure();
    secret << session.arguments().at(1).value<QDBusObjectPath>() << QByteArray() << keyringPassword
           << QStringLiteral("text/plain");
    secret.endStructure();
    QDBusMessage unlock = QDBusMessage::createMethodCall(
        secrets, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(collection)) << QVariant::fromValue(secret);
    return bus.call(unlock).type() == QDBusMessage::ReplyMessage;
}

bool PrivateKeyring::watchRequests()
{
    // A second call starts afresh: the old monitor must be gone before its output is cleared, or
    // counts from before would remain.
    m_monitor.kill();
    m_monitor.waitForFinished();
    m_seen.clear();
    // The calls of unlock() to the daemon's own interface do not match these rules; the marker
    // call of requests() does.
    m_monitor.start(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--address"), m_address,
         QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Service'"),
         QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Collection'")});
    if (!m_monitor.waitForStarted())
        return false;
    // The monitor is in place once it sees a call.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Equal to zero counts only if the marker was seen and no search or store was. An unseen
        // marker gives -1 after two seconds, so there is time for about ten tries. Nothing else
        // should use the keyring meanwhile.
        if (requests() == Requests{})
            return true;
    }
    return false;
}

PrivateKeyring::Requests PrivateKeyring::requests()
{
    // A call of our own after everything sent before it: once the monitor shows it, it has
    // shown all those before.
    const QString marker = QStringLiteral("flush-%1").arg(++m_flushes);
    // Only the call's passage over the bus matters, so its reply is ignored. While the daemon is
    // stopped, the call blocks until D-Bus times it out.
    QDBusMessage flush = QDBusMessage::createMethodCall(
        secrets, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    flush << marker;
    QDBusConnection(connectionName).call(flush);
    // The closing quote keeps "flush-1" from matching "flush-10".
    const QByteArray shown = "string \"" + marker.toUtf8() + '"';
    const QDeadlineTimer deadline(2000);
    while (!m_seen.contains(shown) && !deadline.hasExpired()) {
        m_monitor.waitForReadyRead(50);
        m_seen += m_monitor.readAllStandardOutput();
    }
    if (!m_seen.contains(shown))
        return {-1, -1};
    // The output is kept between calls, so these are totals since watchRequests(): a search before
    // one call and another after it give 1, then 2.
    return {int(m_seen.count("member=SearchItems")), int(m_seen.count("member=CreateItem"))};
}

// A missing entry and a failed read both give nullopt.
std::optional<QByteArray> PrivateKeyring::entry() const
{
    QKeychain::ReadPasswordJob job(DesktopKeyring::serviceName());
    job.setKey(DesktopKeyring::entryName());
    if (!finish(&job))
        return std::nullopt;
    return job.binaryData();
}

bool PrivateKeyring::setEntry(const QByteArray &bytes)
{
    QKeychain::WritePasswordJob job(DesktopKeyring::serviceName());
    job.setKey(DesktopKeyring::entryName());
    job.setBinaryData(bytes);
    return finish(&job);
}

// An entry that was not there counts as removed, so this can be called in any state.
bool PrivateKeyring::removeEntry()
{
    QKeychain::DeletePasswordJob job(DesktopKeyring::serviceName());
    job.setKey(DesktopKeyring::entryName());
    return finish(&job) || job.error() == QKeychain::EntryNotFound;
}
