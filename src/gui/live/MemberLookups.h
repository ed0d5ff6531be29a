// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>

#include <QObject>

#include "core/basestation/MemberLookup.h"

// Looks members' addresses up off the UI thread. Only the latest lookup is answered: one asked
// for a member no longer shown, or forgotten, is dropped when it ends.
class MemberLookups final : public QObject
{
    Q_OBJECT

public:
    // What follows the answer, beside showing it.
    enum class Then
    {
        Show,
        CopyAddress,
        JoinGame
    };

    explicit MemberLookups(QObject *parent = nullptr);
    // Joins the lookups still running, which have been asked to stop.
    ~MemberLookups() override;

    void lookUp(const QString &basestation, quint16 port, const QByteArray &channel,
                const QByteArray &callsign, Then then);
    // The member shown changed: answers still to come are dropped.
    void forget();
    // That, and the lookups running stop waiting on the basestation.
    void stopAll();

Q_SIGNALS:
    void answered(const MemberAddress &address, MemberLookups::Then then);

private:
    // Bumped by every lookup and every forget: an answer tells by it that it is still wanted.
    quint64 m_serial = 0;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};
