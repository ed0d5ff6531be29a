// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include "core/basestation/TreeMerge.h"

// Channels written as "name:member,member", for tests that build reports by hand.
ChannelList channels(const QStringList &texts);
