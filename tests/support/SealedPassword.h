// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The password a stored value holds, opened with the key in the key file at keyPath; empty when
// that key does not open it.
QString openedWithKeyFile(const QString &stored, const QString &keyPath);
