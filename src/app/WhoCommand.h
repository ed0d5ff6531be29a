// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/SettingsFiles.h"

// `tarnbytool --who [--json]`: checks every favourite of the settings file once, as the window
// would (two at a time, the same time and size limits), prints what they said on standard output
// and returns the exit status: 0 when every favourite answered, 1 when some did not. Needs a
// QCoreApplication, no display.
int runWho(const SettingsFiles &files, bool json);
