#pragma once

#include <QStringList>

#include "core/basestation/TreeMerge.h"

// Channels written as "name:member,member", for tests that build reports by hand.
ChannelList channels(const QStringList &texts);
