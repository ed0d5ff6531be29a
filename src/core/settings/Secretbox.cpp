// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/Secretbox.h"

#include <sodium.h>

#include <QByteArray>
#include <QStringDecoder>

namespace {

// Seals a password into one line of text and opens it again, using libsodium's secretbox. seal()
// lays out nonce, authentication tag and ciphertext in one buffer and puts the marker before its
// Base64; sealedBytes() undoes that layer for both isWellFormed() and open(), so the two agree on
// what counts as well-formed.
const QString sodiumFailed =
    QStringLiteral("Unable to protect the password: libsodium failed to start");

} // namespace

QString Secretbox::marker()
{
    // Part of the stored format: with another marker, PasswordKeyStore::open() would take values
    // already on disk for clear text.
    return QStringLiteral("tarnby:secretbox:v1:");
}

Result<QString> Secretbox::seal(const QString &password, const PasswordKey &key)
{
    if (sodium_init() < 0)
        return Result<QString>::failure(sodiumFailed);
    QByteArray clear = password.toUtf8();
    // An 8-byte password needs 24 + 16 + 8 = 48 bytes, which become 64 Base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not repeat under one key, so each seal draws its own; it is not secret and
    // travels in front of the ciphertext.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(clear.constData()),
                          size_t(clear.size()), nonce, key.data());
    sodium_memzero(clear.data(), size_t(clear.size()));
    return marker() + QString::fromLatin1(sealed.toBase64());
}

namespace {

std::optional<QByteArray> sealedBytes(const QString &stored)
{
    if (!stored.startsWith(Secretbox::marker()))
        return std::nullopt;
    // Aborting on errors makes a stray character fail the whole value instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(Secretbox::marker().size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded ||
        decoded.decoded.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

bool Secretbox::isWellFormed(const QString &stored)
{
    return sealedBytes(stored).has_value();
}

std::optional<QString> Secretbox::open(const QString &stored, const PasswordKey &key)
{
    const std::optional<QByteArray> sealed = sealedBytes(stored);
    if (!sealed || sodium_init() < 0)
        return std::nullopt;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed->constData());
    // sealedBytes() has made sure of at least the overhead, so this size cannot go below zero.
    QByteArray clear(sealed->size() - overhead, Qt::Uninitialized);
    // The tag is checked as part of opening: a wrong key or a single altered byte gives a nonzero
    // result and no password.
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
        size_t(sealed->size() - crypto_secretbox_NONCEBYTES), nonce, key.data());
    if (opened != 0)
        return std::nullopt;
    // QString::fromUtf8 would drop a leading U+FEFF as a byte-order mark; it belongs to the
    // password.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    const QString password = utf8(clear);
    // Wiped only after decoding, as the decoder reads from this buffer.
    sodium_memzero(clear.data(), size_t(clear.size()));
    return password;
}
