// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <utility>

#include <QString>

// What an operation that can fail for outside reasons (a file, a key) gave: its value, or the
// message that says why not, as the user is to read it.
template <typename T = void> class [[nodiscard]] Result final
{
public:
    Result(T value) : m_value(std::move(value)) {}
    static Result failure(const QString &message) { return Result(message, Failed{}); }

    explicit operator bool() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return &*m_value; }
    // Empty on success.
    QString error() const { return m_error; }

private:
    struct Failed
    {};
    Result(const QString &message, Failed) : m_error(message) {}

    std::optional<T> m_value;
    QString m_error;
};

template <> class [[nodiscard]] Result<void> final
{
public:
    Result() = default;
    static Result failure(const QString &message)
    {
        Result result;
        result.m_failed = true;
        result.m_error = message;
        return result;
    }
    // Carries another result's failure over; success stays success.
    template <typename T> static Result from(const Result<T> &other)
    {
        return other ? Result() : failure(other.error());
    }

    explicit operator bool() const { return !m_failed; }
    QString error() const { return m_error; }

private:
    bool m_failed = false;
    QString m_error;
};
