// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>

#include "core/Result.h"
#include "core/settings/PasswordKey.h"

// The stored form of the basestation password: a libsodium secretbox under a key, as a marker
// followed by Base64 of nonce and ciphertext, with a fresh nonce on every seal.
class Secretbox final
{
public:
    static QString marker();
    // Whether a stored value is sealed at all, rather than a clear password of an older file.
    static bool isSealed(const QString &stored) { return stored.startsWith(marker()); }
    // A sealed value whose Base64 text could hold a password at all.
    static bool isWellFormed(const QString &stored);

    // The stored form of a non-empty password under key.
    static Result<QString> seal(const QString &password, const PasswordKey &key);
    // The password of a sealed value that key opens; nothing when it does not.
    static std::optional<QString> open(const QString &stored, const PasswordKey &key);
};
