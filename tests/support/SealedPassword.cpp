// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SealedPassword.h"

#include "core/settings/PasswordKey.h"
#include "core/settings/Secretbox.h"
#include "tests/support/TestFiles.h"

// Builds a key from the file's bytes and opens the value with it; a file that yields no key also
// gives an empty string.
QString openedWithKeyFile(const QString &stored, const QString &keyPath)
{
    const std::optional<PasswordKey> key = PasswordKey::fromBytes(readFileBytes(keyPath));
    if (!key)
        return {};
    return Secretbox::open(stored, *key).value_or(QString());
}
