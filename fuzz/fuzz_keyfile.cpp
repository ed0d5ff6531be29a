// SPDX-License-Identifier: GPL-3.0-or-later
// The password's key file, any bytes and modes: only a regular file of the user's, 0600, of a
// key's exact size gives a key, and then the key is the file's bytes.
#include <cstdint>
#include <cstring>

#include <QFile>
#include <QTemporaryDir>

#include "core/settings/KeyFile.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    // The first byte picks whether the group and the others may read it.
    const bool open = size > 0 && (data[0] & 1);
    const QByteArray bytes =
        size > 0 ? QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1)
                 : QByteArray();
    const QString path = dir.filePath(QStringLiteral("password.key"));
    QFile::remove(path);
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    if (open)
        FUZZ_CHECK(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ReadGroup | QFile::ReadOther));

    PasswordKey key;
    const KeyFile::KeyRead read = KeyFile(path).readKey(key);
    const bool usable = !open && bytes.size() == qsizetype(PasswordKey::size);
    FUZZ_CHECK((read.state == KeyFile::KeyState::Ok) == usable);
    if (usable)
        FUZZ_CHECK(std::memcmp(key.data(), bytes.constData(), PasswordKey::size) == 0);
    else
        FUZZ_CHECK(read.problem.contains(path));
    return 0;
}
