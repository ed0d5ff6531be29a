// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One of the user's game programs: how to join a member's game and how to host one. "%1" in a
// command or its options stands for the member's address.
struct Game
{
    QString name;
    QString joinCommand;
    QString joinOptions;
    QString hostCommand;
    QString hostOptions;

    bool operator==(const Game &) const = default;
};
