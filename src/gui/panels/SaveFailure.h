// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

class QString;
class QWidget;

// The one way a save that failed is told, whatever saved (the options, the watch list, recent
// basestations, the tray and history switches, the history): a message box over the window with
// the save's own message, waited for. The same message is not stacked while its box is open.
void tellSaveFailure(QWidget *over, const QString &message);
// The same for a save's result; nothing for a success. True when it went through.
bool tellSaveFailure(QWidget *over, const Result<> &saved);
