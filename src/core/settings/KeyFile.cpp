// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/KeyFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "core/settings/Secretbox.h"
#include "core/settings/SettingsFiles.h"

namespace {

// Seals a password with a secret key that lives in a file of its own, and makes that file the
// first time it is needed. protect() asks readKey() for the key and, only when the file is
// missing, lets createKey() write a random one; Secretbox::seal() then does the encryption.
// readKey() reports a state with a sentence fragment, which protect() puts after its own message.
// The object holds nothing but the path, so the key is read from disk again for each password that
// is not empty.
constexpr int keySize = crypto_secretbox_KEYBYTES;

// Runs a read or write call until size bytes have moved; false on an error or an early end.
template <typename Buffer, typename Transfer>
bool transferAll(int fd, Buffer *buffer, size_t size, Transfer transfer)
{
    // One call may move fewer bytes than asked: a read of 32 that gives 20 leaves done at 20, and
    // the next call asks for 12 at buffer + 20.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero has to end the loop as well: at the end of a file read() keeps returning it, and
        // done would never reach size.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool readAll(int fd, unsigned char *buffer, size_t size)
{
    return transferAll(fd, buffer, size, ::read);
}

bool writeAll(int fd, const unsigned char *buffer, size_t size)
{
    return transferAll(fd, buffer, size, ::write);
}

const QString sodiumFailed =
    QStringLiteral("Unable to protect the password: libsodium failed to start");

} // namespace

KeyFile::KeyFile(const QString &path) : m_keyFilePath(path)
{}

KeyFile::KeyRead KeyFile::readKey(PasswordKey &key) const
{
    const auto refused = [this](const QString &what) {
        return KeyRead{KeyState::Refused,
                       QStringLiteral("the key file %1 %2").arg(m_keyFilePath, what)};
    };
    const auto systemError = [](int error) {
        return QString::fromLocal8Bit(::strerror(error));
    };

    const QByteArray path = QFile::encodeName(m_keyFilePath);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, since the calls that build the message may change errno.
        const int error = errno;
        if (error == ENOENT)
            return {KeyState::Missing,
                    QStringLiteral("the key file %1 is missing").arg(m_keyFilePath)};
        if (error == ELOOP)
            return refused(QStringLiteral("is a symbolic link"));
        return refused(QStringLiteral("cannot be opened (%1)").arg(systemError(error)));
    }
    struct stat info
    {};
    KeyRead result;
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read below even if the name is given to another meanwhile.
    if (::fstat(fd, &info) != 0) {
        result = refused(QStringLiteral("cannot be read (%1)").arg(systemError(errno)));
    } else if (!S_ISREG(info.st_mode)) {
        result = refused(QStringLiteral("is not a regular file"));
    } else if (info.st_uid != ::geteuid()) {
        result = refused(QStringLiteral("belongs to another user"));
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        result =
            refused(QStringLiteral("is open to other users (mode %1); it must be 0600")
                        .arg(QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0')));
    } else if (info.st_size != keySize) {
        result = refused(
            QStringLiteral("holds %1 bytes, not a key of %2").arg(info.st_size).arg(keySize));
    } else if (!readAll(fd, key.data(), keySize)) {
        result = refused(QStringLiteral("cannot be read"));
    }
    ::close(fd);
    return result;
}

Result<> KeyFile::createKey(PasswordKey &key) const
{
    const QString unableToWrite = QStringLiteral("Unable to write to %1").arg(m_keyFilePath);
    if (!makePrivateFolder(QFileInfo(m_keyFilePath).absolutePath()))
        return Result<>::failure(unableToWrite);

    key = PasswordKey::random();
    const QByteArray path = QFile::encodeName(m_keyFilePath);
    // O_EXCL makes an existing file fail with EEXIST, so a key already in use is never
    // overwritten. Mode 0600 is what readKey() accepts.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another copy of the program may have created it a moment ago: use that one.
        if (errno == EEXIST && readKey(key).state == KeyState::Ok)
            return {};
        return Result<>::failure(unableToWrite);
    }
    const bool ok = writeAll(fd, key.data(), keySize) && ::fsync(fd) == 0;
    // close() stands first so that it runs after a failed write too. A partial file must go:
    // readKey() would refuse its size, and its name would block the next creation.
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.constData());
        return Result<>::failure(unableToWrite);
    }
    return {};
}

QString KeyFile::wrongKeyProblem() const
{
    return QStringLiteral("it was stored with another key than the one in %1, or is damaged")
        .arg(m_keyFilePath);
}

Result<QString> KeyFile::protect(const QString &password) const
{
    if (password.isEmpty())
        return QString();
    // Before createKey(), whose random key needs it.
    if (sodium_init() < 0)
        return Result<QString>::failure(sodiumFailed);

    PasswordKey key;
    const KeyRead read = readKey(key);
    switch (read.state) {
    case KeyState::Ok:
        break;
    case KeyState::Missing:
        if (const Result<> created = createKey(key); !created)
            return Result<QString>::failure(created.error());
        break;
    // A refused file is not replaced by a new key: what was sealed with the old one could no
    // longer be opened.
    case KeyState::Refused:
        return Result<QString>::failure(
            QStringLiteral("Unable to protect the password: %1").arg(read.problem));
    }
    return Secretbox::seal(password, key);
}
