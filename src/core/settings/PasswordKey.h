// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <sodium.h>
#include <stdexcept>

#include <QByteArray>

// The secretbox key that protects the stored password. Every copy wipes itself when it goes.
class PasswordKey final
{
public:
    static constexpr std::size_t size = crypto_secretbox_KEYBYTES;

    PasswordKey() = default;
    // Declaring the copies leaves the class without a move, so even std::move copies the bytes,
    // and the source still wipes its own in its destructor.
    PasswordKey(const PasswordKey &) = default;
    PasswordKey &operator=(const PasswordKey &) = default;
    // sodium_memzero is used because a compiler may drop a plain memset on memory that is about to
    // go.
    ~PasswordKey() { sodium_memzero(m_bytes, sizeof m_bytes); }

    static PasswordKey random()
    {
        // sodium_init() gives 1 when the library is already started, so only a negative result is
        // a failure.
        if (sodium_init() < 0)
            throw std::runtime_error("Unable to make a key: libsodium failed to start");
        PasswordKey key;
        randombytes_buf(key.m_bytes, size);
        return key;
    }

    // Empty unless bytes holds exactly one key.
    static std::optional<PasswordKey> fromBytes(const QByteArray &bytes)
    {
        if (std::size_t(bytes.size()) != size)
            return std::nullopt;
        PasswordKey key;
        for (std::size_t i = 0; i < size; ++i)
            key.m_bytes[i] = static_cast<unsigned char>(bytes.at(qsizetype(i)));
        return key;
    }

    QByteArray toBytes() const
    {
        return QByteArray(reinterpret_cast<const char *>(m_bytes), qsizetype(size));
    }

    // Gives libsodium the raw bytes, exactly size of them; the pointer is good only as long as
    // this object lives.
    unsigned char *data() { return m_bytes; }
    const unsigned char *data() const { return m_bytes; }

private:
    unsigned char m_bytes[size] = {};
};
